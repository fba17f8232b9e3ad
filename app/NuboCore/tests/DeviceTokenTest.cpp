/*
 * Checks how a device token is kept in a file: which stored texts are reused, which are replaced
 * by a fresh 64-digit one, and what permissions the file and its new folders end up with. The
 * fixture gives the file tests a temporary folder; they plant contents there, call loadOrCreate
 * and compare both the returned token and what is on disk. The last test works on the path
 * functions alone, so it changes HOME and XDG_DATA_HOME for the process and puts them back.
 */
#include <NuboCore/DeviceToken.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using nubo::DeviceToken;

using namespace testsupport;

namespace {

// An empty text passes, so the tests that use this also check that the size is 64.
bool isLowerHex(const QString &text)
{
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

class DeviceTokenTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder,
    // which is deleted when the object goes.
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/device-token"); }
};

TEST_F(DeviceTokenTest, StoredTokensThatAreReused)
{
    const QByteArray hex64(64, 'a');
    struct Row
    {
        QByteArray contents;
        QString expected;
    };
    const Row rows[] = {
        { hex64 + "\n", QString::fromLatin1(hex64) },
        { "  " + hex64 + "\r\n\t", QString::fromLatin1(hex64) },
        // 32 characters of any kind, inner spaces included.
        { "not hex at all but 32 chars ok!!", QStringLiteral("not hex at all but 32 chars ok!!") },
        { QString(32, QChar(0x00e9)).toUtf8(), QString(32, QChar(0x00e9)) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.contents.toStdString());
        put(path(), row.contents);
        struct stat before
        {
        };
        ::stat(QFile::encodeName(path()).constData(), &before);
        EXPECT_EQ(DeviceToken::loadOrCreate(path()), row.expected);
        EXPECT_EQ(contents(path()), row.contents) << "a reused file is not rewritten";
        struct stat after
        {
        };
        ::stat(QFile::encodeName(path()).constData(), &after);
        // Equal bytes could also come from writing a new file and renaming it over the old one; an
        // unchanged inode number rules that out.
        EXPECT_EQ(before.st_ino, after.st_ino);
    }
}

TEST_F(DeviceTokenTest, StoredTextsThatAreReplaced)
{
    // 31 "e" + combining acute: 62 scalars but only 31 user-perceived characters.
    QString combined;
    for (int i = 0; i < 31; ++i)
        combined += QStringLiteral("e\u0301");
    // Each row fails for one reason. The second is 34 bytes but trims to 31; the line break row
    // has 41 characters, so its length alone would pass.
    const QByteArray rows[] = {
        QByteArray(31, 'a'),
        "  " + QByteArray(31, 'b') + "\n\n",
        "",
        "\xff\xfe" + QByteArray(40, 'a'), // not UTF-8
        QByteArray(20, 'a') + "\n" + QByteArray(20, 'a'), // a line break inside would reach an HTTP header
        combined.toUtf8(),
    };
    for (const QByteArray &stored : rows) {
        SCOPED_TRACE(stored.toStdString());
        put(path(), stored);
        const QString token = DeviceToken::loadOrCreate(path());
        EXPECT_EQ(token.size(), 64);
        EXPECT_TRUE(isLowerHex(token));
        // The file holds exactly the 64 digits, with no newline after them.
        EXPECT_EQ(contents(path()), token.toLatin1());
        EXPECT_EQ(modeOf(path()), 0600u);
    }
}

TEST_F(DeviceTokenTest, MissingFileAndFoldersAreCreatedPrivate)
{
    const QString nested = dir.path() + QStringLiteral("/a/b/Vantle/device-token");
    const QString token = DeviceToken::loadOrCreate(nested);
    EXPECT_EQ(token.size(), 64);
    EXPECT_TRUE(isLowerHex(token));
    EXPECT_EQ(contents(nested), token.toLatin1());
    EXPECT_EQ(QFileInfo(nested).size(), 64);
    EXPECT_EQ(modeOf(nested), 0600u);
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/a")), 0700u);
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/a/b/Vantle")), 0700u);
    // The same file is reused from now on; nothing is left behind beside it.
    EXPECT_EQ(DeviceToken::loadOrCreate(nested), token);
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show
    // up.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/a/b/Vantle"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("device-token") });
}

// QTemporaryDir makes its folder 0700, so 0755 is set first to tell an untouched mode from a
// tightened one.
TEST_F(DeviceTokenTest, ExistingFolderKeepsItsPermissions)
{
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    DeviceToken::loadOrCreate(path());
    EXPECT_EQ(modeOf(dir.path()), 0755u);
}

TEST_F(DeviceTokenTest, TwoNewTokensDiffer)
{
    // The argument counts bytes and each byte gives two digits: 3 gives 6, and 0 gives an empty
    // string.
    EXPECT_NE(DeviceToken::randomHex(32), DeviceToken::randomHex(32));
    EXPECT_EQ(DeviceToken::randomHex(0), QString());
    EXPECT_EQ(DeviceToken::randomHex(3).size(), 6);
}

TEST_F(DeviceTokenTest, SymlinkIsReplacedNotFollowed)
{
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    // The target holds a text that would be reused as a token, so following the link would return
    // the 64 c's.
    put(target, QByteArray(64, 'c'));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path()).constData()), 0);
    const QString token = DeviceToken::loadOrCreate(path());
    EXPECT_NE(token, QString(64, QLatin1Char('c')));
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(contents(path()), token.toLatin1());
    EXPECT_EQ(contents(target), QByteArray(64, 'c')) << "the link's target is left alone";
}

TEST_F(DeviceTokenTest, UnwritableFolderFailsWithAClearError)
{
    // A regular file where the folder should be (mode bits do not stop root).
    put(dir.path() + QStringLiteral("/Vantle"), "x");
    // A plain try block is used because the message is checked as well as the type. FAIL returns
    // from the test when nothing is thrown.
    try {
        DeviceToken::loadOrCreate(dir.path() + QStringLiteral("/Vantle/device-token"));
        FAIL() << "no error";
    } catch (const DeviceToken::Error &e) {
        EXPECT_NE(std::string(e.what()).find("is not a folder"), std::string::npos) << e.what();
    }
    // A folder standing where the file should be cannot be replaced either.
    QDir(dir.path()).mkdir(QStringLiteral("device-token"));
    EXPECT_THROW(DeviceToken::loadOrCreate(path()), DeviceToken::Error);
}

TEST_F(DeviceTokenTest, ReusedFileOpenToOthersIsMadePrivate)
{
    const QByteArray token(64, 'd');
    // The text itself is reusable, so only the mode has to change, from 0644 to 0600.
    put(path(), token, 0644);
    EXPECT_EQ(DeviceToken::loadOrCreate(path()), QString::fromLatin1(token));
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(contents(path()), token);
}

TEST(DeviceTokenPaths, SupportFolderFollowsXdgDataHome)
{
    // qgetenv gives a null array for an unset variable and an empty, non-null one for a variable
    // set to nothing; the restore at the end relies on that difference.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/learner");
    qputenv("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(DeviceToken::supportDirectory(), QStringLiteral("/data/home/Vantle"));
    EXPECT_EQ(DeviceToken::filePath(), QStringLiteral("/data/home/Vantle/device-token"));
    // A relative XDG_DATA_HOME is passed over, and the folder under HOME is used just as when the
    // variable is unset.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(DeviceToken::supportDirectory(), QStringLiteral("/home/learner/.local/share/Vantle"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DeviceToken::supportDirectory(), QStringLiteral("/home/learner/.local/share/Vantle"));
    // This base folder really exists, so creating a subfolder in it would succeed and be noticed
    // below.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(DeviceToken::supportDirectory(), data.path() + QStringLiteral("/Vantle"));
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/Vantle")))
        << "computing the path creates nothing";
    qputenv("HOME", savedHome);
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}

} // namespace
