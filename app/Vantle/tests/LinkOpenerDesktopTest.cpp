// test-label: x11
// The desktop's link opener on a real X display (the offscreen platform opens nothing): an https
// address reaches the desktop's opener, the sound settings reach the first known tool, and a tool
// that cannot start changes nothing and does not hold things up.
#include "views/LinkOpener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;

namespace {

// A script at `path` that writes its arguments, one a line, to `record`.
bool recordingTool(const QString &path, const QString &record, const QByteArray &head = "#!/bin/sh")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(head + "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.toUtf8() + ".part'\nmv '"
        + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList waitForRecord(const QString &record)
{
    QFile file(record);
    for (int waited = 0; waited < 5000 && !file.exists(); waited += 20)
        QTest::qWait(20);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(DesktopLinkOpener, AnHttpsAddressGoesToTheDesktopsOpener)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(u"opened"_s);
    ASSERT_TRUE(recordingTool(dir.filePath(u"xdg-open"_s), record));
    qputenv("PATH", dir.path().toUtf8() + ':' + qgetenv("PATH"));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");

    LinkOpener::desktop().open(u"file:///etc/passwd"_s);
    LinkOpener::desktop().open(u"javascript:alert(1)"_s);
    LinkOpener::desktop().open(LinkOpener::keyPage());
    EXPECT_EQ(waitForRecord(record), QStringList { LinkOpener::keyPage() });
}

TEST(DesktopLinkOpener, TheSoundSettingsOpenThroughTheFirstKnownTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(u"started"_s);
    ASSERT_TRUE(recordingTool(dir.filePath(u"gnome-control-center"_s), record));
    ASSERT_TRUE(recordingTool(dir.filePath(u"pavucontrol"_s), dir.filePath(u"wrong"_s)));
    const auto opener = LinkOpener::makeDesktop({ dir.path() });
    opener->openSoundSettings();
    EXPECT_EQ(waitForRecord(record), QStringList { u"sound"_s });
    EXPECT_FALSE(QFile::exists(dir.filePath(u"wrong"_s)));
}

TEST(DesktopLinkOpener, AToolThatCannotStartChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Executable, but its interpreter does not exist.
    ASSERT_TRUE(recordingTool(dir.filePath(u"pavucontrol"_s), dir.filePath(u"ran"_s), "#!/nonexistent/interpreter"));
    const auto opener = LinkOpener::makeDesktop({ dir.path() });
    ASSERT_TRUE(opener->soundSettings().has_value());
    QElapsedTimer timer;
    timer.start();
    opener->openSoundSettings();
    EXPECT_LT(timer.elapsed(), 1000);
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"ran"_s)));
}
