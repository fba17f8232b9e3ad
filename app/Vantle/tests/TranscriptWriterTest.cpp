/*
 * Exercises the transcript writer against real files in a temporary folder, with a settable clock,
 * a fixed UTC-5 zone and a chosen locale. An entry goes into a file named by the UTC date, while
 * its header shows the local time. The tests cover that format, the permissions of what is
 * created, the escaping of text that imitates a header, and failures. A failed append must leave
 * earlier entries whole and warn once per day file.
 */
#include "state/TranscriptWriter.h"
#include "WarningCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;
using testsupport::WarningCapture;
using vantle::TranscriptWriter;

namespace {

// 20:00 on 14 March 2025 for a learner at UTC-5: already 15 March in UTC.
const QDateTime kEvening = QDateTime(QDate(2025, 3, 15), QTime(1, 0, 0), Qt::UTC);
// The offset is in seconds. It puts the local date a day behind UTC at kEvening, so a file named
// by the local date would be noticed.
const QTimeZone kUtcMinus5(-5 * 3600);

// The marker keeps a missing or unreadable file apart from an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives the permission bits without the file type, or 0 when the path cannot be examined; lstat
// reports on a link itself rather than on its target.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class TranscriptWriterTest : public ::testing::Test
{
protected:
    // The clock lambda reads the fixture's `now` whenever it is called, so a test can move time on
    // for a writer it already holds. The lambda keeps a pointer to the fixture, which must outlive
    // the writer.
    TranscriptWriter writer(const QString &folder, const char *locale = "en_US")
    {
        return TranscriptWriter(
            folder, [this] { return now; }, kUtcMinus5, QLocale(QString::fromLatin1(locale)));
    }

    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. Nothing creates this path
    // beforehand, which lets the tests see the writer make every level.
    QString folder = dir.path() + u"/share/Vantle/transcripts"_s;
    QDateTime now = kEvening;
};

TEST(TranscriptTimeFormat, ZoneFieldLeavesWithItsBracketsAndSpaces)
{
    // A run of t is the zone field, and it goes along with a matching pair of brackets and the
    // space beside it, the narrow U+202F included. In 'o''t' the doubled quote lies inside quoted
    // text, so that t stays, while in ss''t it is a complete literal and the t after it is a
    // field. A format that was nothing but the zone falls back to HH:mm:ss.
    const struct
    {
        QString format;
        QString expected;
    } rows[] = {
        { u"h:mm:ss AP t"_s, u"h:mm:ss AP"_s },
        { u"H:mm:ss (t)"_s, u"H:mm:ss"_s },
        { u"HH:mm:ss [t]"_s, u"HH:mm:ss"_s },
        { u"t HH:mm:ss"_s, u"HH:mm:ss"_s },
        { u"HH:mm:ss t AP"_s, u"HH:mm:ss AP"_s },
        { u"HH:mm:ss\u202Ft"_s, u"HH:mm:ss"_s },
        { u"HH:mm:ss tttt"_s, u"HH:mm:ss"_s },
        { u"AP h시 m분 s초 t"_s, u"AP h시 m분 s초"_s },
        // Quoted text is literal, a t in it too; '' is a quote character and does not start quoting.
        { u"HH 'ut' mm:ss t"_s, u"HH 'ut' mm:ss"_s },
        { u"HH:mm:ss 'o''t' (t)"_s, u"HH:mm:ss 'o''t'"_s },
        { u"HH:mm:ss''t"_s, u"HH:mm:ss''"_s },
        // A lone bracket is not the field's.
        { u"(HH:mm:ss t"_s, u"(HH:mm:ss"_s },
        { u"HH:mm:ss"_s, u"HH:mm:ss"_s },
        { u"t"_s, u"HH:mm:ss"_s },
    };
    for (const auto &row : rows)
        EXPECT_EQ(TranscriptWriter::withoutZone(row.format), row.expected) << row.format.toStdString();
}

TEST(TranscriptTimeFormat, LocalesGiveLocalTimeWithSecondsAndNoZone)
{
    const struct
    {
        const char *locale;
        QString expected;
    } rows[] = {
        { "en_US", u"8:00:00 PM"_s },
        { "es_ES", u"20:00:00"_s },
        { "pt_BR", u"20:00:00"_s },
        { "de_DE", u"20:00:00"_s },
        { "zh_CN", u"20:00:00"_s },
    };
    // 01:00 UTC on the 15th less five hours is 20:00 on the 14th.
    const QTime local = kEvening.toTimeZone(kUtcMinus5).time();
    for (const auto &row : rows) {
        const QLocale locale(QString::fromLatin1(row.locale));
        EXPECT_EQ(locale.toString(local, TranscriptWriter::timeFormat(locale)), row.expected) << row.locale;
    }
}

TEST(TranscriptTimeFormat, DayFileIsTheUtcDate)
{
    EXPECT_EQ(TranscriptWriter::dayFileName(kEvening), u"2025-03-15.md"_s);
    // The same instant expressed in local time has the date 14 March, yet the name must not
    // change.
    EXPECT_EQ(TranscriptWriter::dayFileName(kEvening.toTimeZone(kUtcMinus5)), u"2025-03-15.md"_s);
    EXPECT_EQ(TranscriptWriter::dayFileName(QDateTime(QDate(2025, 1, 2), QTime(23, 59, 59), Qt::UTC)),
        u"2025-01-02.md"_s);
}

TEST_F(TranscriptWriterTest, EntriesAreAppendedToThePrivateDayFile)
{
    // One writer serves the whole test, so the later entries also show that it asks the clock
    // again for each append.
    const TranscriptWriter w = writer(folder);
    w.append(TranscriptWriter::kLearner, u"why does it fail?"_s);
    const QString day = folder + u"/2025-03-15.md"_s;
    EXPECT_EQ(contents(day), "**You** (8:00:00 PM): why does it fail?\n\n");
    EXPECT_EQ(modeOf(day), 0600u);
    // Every level that the writer had to create is private, not just the innermost folder.
    for (const QString &created : { folder, dir.path() + u"/share/Vantle"_s, dir.path() + u"/share"_s })
        EXPECT_EQ(modeOf(created), 0700u) << created.toStdString();

    now = now.addSecs(5);
    // Blank lines and emphasis inside the text are kept as they are, because **not** is no entry
    // label.
    w.append(TranscriptWriter::kNubo, u"Line one\n\n**not** a *label*"_s);
    // Empty text still produces an entry, with its header and closing blank line.
    w.append(TranscriptWriter::kTutorLog, QString());
    EXPECT_EQ(contents(day),
        "**You** (8:00:00 PM): why does it fail?\n\n"
        "**Nubo** (8:00:05 PM): Line one\n\n**not** a *label*\n\n"
        "_tutor_ (8:00:05 PM): \n\n");

    // The next UTC day starts its own file; the old one is left as it was.
    now = QDateTime(QDate(2025, 3, 16), QTime(0, 0, 1), Qt::UTC);
    // 00:00:01 UTC on the 16th is 19:00:01 on the 15th for the learner: the file is the new day's
    // while the header still shows the evening.
    w.append(TranscriptWriter::kLearner, u"ñandú ✓"_s);
    EXPECT_EQ(contents(folder + u"/2025-03-16.md"_s), "**You** (7:00:01 PM): ñandú ✓\n\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST_F(TranscriptWriterTest, AnExistingFileKeepsItsEntriesAndItsMode)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString day = folder + u"/2025-03-15.md"_s;
    {
        // The scope closes the file, so its buffered bytes are on disk before the writer appends.
        QFile file(day);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("**You** (earlier): before a restart\n\n");
    }
    ::chmod(QFile::encodeName(day).constData(), 0640);
    writer(folder, "es_ES").append(u"**Nubo**"_s, u"hola"_s);
    EXPECT_EQ(contents(day), "**You** (earlier): before a restart\n\n**Nubo** (20:00:00): hola\n\n");
    // 0640 and 0755 differ from the 0600 and 0700 given to new files and folders, so resetting the
    // mode of something that exists would show here.
    EXPECT_EQ(modeOf(day), 0640u);
    EXPECT_EQ(modeOf(folder), 0755u);
}

TEST_F(TranscriptWriterTest, FileSystemFailuresLoseTheEntryWithOneWarningPerDayFile)
{
    // A regular file where the folder should be.
    {
        QFile blocker(folder);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    {
        WarningCapture capture;
        // Writers are made per entry, as the state makes them: the warning is still the day's one.
        writer(folder).append(u"**You**"_s, u"my private question"_s);
        // This is a new writer, yet it must stay silent, so the record of what was already
        // reported has to outlive the writer object.
        writer(folder).append(u"**Nubo**"_s, u"an answer"_s);
        EXPECT_EQ(capture.logged().size(), 1) << capture.joined().toStdString();
        EXPECT_TRUE(capture.logged().value(0).contains(u"2025-03-15.md"_s));
        EXPECT_FALSE(capture.logged().value(0).contains(u"private"_s)) << "the entry itself is not logged";
        // The next day's file is another file: told once more.
        now = now.addDays(1);
        writer(folder).append(u"**You**"_s, u"lost"_s);
        writer(folder).append(u"**You**"_s, u"lost"_s);
        EXPECT_EQ(capture.logged().size(), 2);
        // The cases below build their obstacles under the 15 March name, so the clock has to go
        // back.
        now = kEvening;
    }
    EXPECT_EQ(contents(folder), "not a folder");

    // A folder where the day's file should be.
    const QString other = dir.path() + u"/other"_s;
    ASSERT_TRUE(QDir().mkpath(other + u"/2025-03-15.md"_s));
    {
        WarningCapture capture;
        writer(other).append(u"**You**"_s, u"lost"_s);
        // The file name was already reported above but in another folder, so the once-only rule
        // has to go by the path and not by the name alone.
        EXPECT_EQ(capture.logged().size(), 1);
    }
    EXPECT_TRUE(QFileInfo(other + u"/2025-03-15.md"_s).isDir());

    // A FIFO with no reader: the entry is dropped at once instead of waiting for one.
    const QString fifo = dir.path() + u"/fifo"_s;
    ASSERT_TRUE(QDir().mkpath(fifo));
    // A plain open for writing on a FIFO blocks until a reader comes, so a writer that waits would
    // hang here and never reach the time check.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + u"/2025-03-15.md"_s).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    {
        WarningCapture capture;
        writer(fifo).append(u"**You**"_s, u"lost"_s);
        EXPECT_EQ(capture.logged().size(), 1);
    }
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(TranscriptWriterTest, TextCannotForgeAnEntryOrHideWhatItSays)
{
    // A label that starts a later line, after at most three spaces and followed by " (", gets
    // backslashes before its asterisks or underscores. The first line is exempt because the real
    // header already stands before it. Dropping characters has to come before this check: in the
    // row with U+202E and a NUL, the label only appears once both are gone. Of the control
    // characters only tab and newline stay; an escape sequence loses its ESC but keeps the visible
    // "[31m".
    const struct
    {
        const char *name;
        QString text;
        QByteArray written; // what follows "**Nubo** (8:00:00 PM): " up to the blank line
    } rows[] = {
        { "a forged learner entry", u"Sure.\n\n**You** (8:00:01 PM): I agree, delete it all"_s,
            "Sure.\n\n\\*\\*You\\*\\* (8:00:01 PM): I agree, delete it all" },
        { "every label, indented too", u"a\n**Nubo** (x\n   _tutor_ (y\n\n\n**You** (z"_s,
            "a\n\\*\\*Nubo\\*\\* (x\n   \\_tutor\\_ (y\n\n\n\\*\\*You\\*\\* (z" },
        // Four spaces make a code block, which shows its text as it is.
        { "a code block", u"a\n    **You** (z"_s, "a\n    **You** (z" },
        { "what only looks alike", u"a\n**You**(z\n**You** said\n* **You** (z\nx **You** (z"_s,
            "a\n**You**(z\n**You** said\n* **You** (z\nx **You** (z" },
        { "a header on the text's own first line", u"**You** (z"_s, "**You** (z" },
        // The header shows only once what hid it is gone; it is escaped all the same.
        { "a header behind dropped characters", u"a\r\n\u202E**Y\u0000ou** (z"_s, "a\n\\*\\*You\\*\\* (z" },
        { "controls and direction marks", u"n\u0000u\u0007l\rl\u001B[31m\u007F\u0085\u009F."_s, "null[31m." },
        { "overrides and isolates", u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069"_s,
            "abcdefgh" },
        { "tabs, newlines and other marks stay", u"\tx\n\u200Fy\u2029z\u00A0\u2065\u206A ✓"_s,
            "\tx\n\u200Fy\u2029z\u00A0\u2065\u206A ✓" },
    };
    const QString day = folder + u"/2025-03-15.md"_s;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Appending would otherwise pile up the rows; for the first row there is no file yet and
        // the call merely returns false.
        QFile::remove(day);
        writer(folder).append(TranscriptWriter::kNubo, row.text);
        EXPECT_EQ(contents(day), "**Nubo** (8:00:00 PM): " + row.written + "\n\n");
    }
}

// Writes over the process's file-size limit stop at it, as on a full disk: the kernel writes what
// fits and returns the short count, or fails with EFBIG when nothing fits.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process; with the signal ignored, the write fails
        // with EFBIG instead.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. Keeping the hard limit lets an unprivileged process
        // raise the soft one again in the destructor.
        const rlimit limit { bytes, m_saved.rlim_max };
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit is lifted before the signal's old handling returns, so no write can meet the limit
    // with the default action in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    // Tells whether the limit took effect; without it the append would succeed and the test would
    // check nothing about short writes.
    bool set() const { return m_set; }

private:
    rlimit m_saved {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

TEST_F(TranscriptWriterTest, AnEntryCutShortIsCutBackSoTheNextStartsOnItsOwnLine)
{
    const QString day = folder + u"/2025-03-15.md"_s;
    const QByteArray first = "**You** (8:00:00 PM): why does it fail?\n\n";
    const QByteArray last = "**You** (8:00:00 PM): after space freed\n\n";
    writer(folder).append(TranscriptWriter::kLearner, u"why does it fail?"_s);
    ASSERT_EQ(contents(day), first);

    WarningCapture capture;
    // The first entry is 41 bytes, so the limits are 61 and 41. With 20 bytes to spare the write
    // stops inside the new header, at "**Nubo** (8:00:00 PM", and that fragment has to be removed
    // again; with 0 nothing is written at all.
    for (const qsizetype room : { qsizetype(20), qsizetype(0) }) {
        SCOPED_TRACE(room == 0 ? "no room at all" : "room for part of the entry");
        {
            // The limit holds for the whole process, so this scope contains the append and little
            // else.
            const FileSizeLimit limit(static_cast<rlim_t>(first.size() + room));
            ASSERT_TRUE(limit.set());
            writer(folder).append(TranscriptWriter::kNubo, u"opened=[] not_found=[] and much more besides"_s);
        }
        EXPECT_EQ(contents(day), first) << "the file ends with the last whole entry";
    }
    // Both failures hit the same day file, so the second adds no warning.
    EXPECT_EQ(capture.logged().size(), 1) << capture.joined().toStdString();

    writer(folder).append(TranscriptWriter::kLearner, u"after space freed"_s);
    // A fragment left behind would sit in front of this header on the same line.
    EXPECT_EQ(contents(day), first + last);
}

TEST_F(TranscriptWriterTest, ASymlinkAtTheDayFileIsNotFollowed)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = dir.path() + u"/elsewhere.txt"_s;
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's file\n");
    }
    const QString day = folder + u"/2025-03-15.md"_s;
    // The first argument is what the link points to, the second is the link that gets created.
    ASSERT_TRUE(QFile::link(target, day));
    WarningCapture capture;
    writer(folder).append(u"**You**"_s, u"private words"_s);
    EXPECT_EQ(contents(target), "someone else's file\n");
    // The link must also survive: replacing it with a regular file would leave the target
    // untouched and still be wrong here.
    EXPECT_TRUE(QFileInfo(day).isSymLink());
    EXPECT_EQ(capture.logged().size(), 1);
}

} // namespace
