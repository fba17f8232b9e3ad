#include "views/rules/ShownPath.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ShownPath, TheHomeFolderReadsAsTilde)
{
    const struct
    {
        QString path, home, shown;
    } rows[] = {
        { u"/home/ana/.local/share/Vantle/transcripts"_s, u"/home/ana"_s,
            u"~/.local/share/Vantle/transcripts"_s },
        { u"/home/ana/.local/share/Vantle/transcripts"_s, u"/home/ana/"_s,
            u"~/.local/share/Vantle/transcripts"_s },
        { u"/home/ana"_s, u"/home/ana"_s, u"~"_s },
        // Only whole folder names match: a neighbour whose name starts like the home is not in it.
        { u"/home/anabel/data/Vantle/transcripts"_s, u"/home/ana"_s,
            u"/home/anabel/data/Vantle/transcripts"_s },
        { u"/srv/data/Vantle/transcripts"_s, u"/home/ana"_s, u"/srv/data/Vantle/transcripts"_s },
        // A home at the root, or none, would turn every path into "~…".
        { u"/data/Vantle/transcripts"_s, u"/"_s, u"/data/Vantle/transcripts"_s },
        { u"/data/Vantle/transcripts"_s, QString(), u"/data/Vantle/transcripts"_s },
    };
    for (const auto &row : rows)
        EXPECT_EQ(vantle::shownPath(row.path, row.home), row.shown)
            << row.path.toStdString() << " in " << row.home.toStdString();
}
