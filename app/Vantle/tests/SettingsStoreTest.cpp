#include "state/SettingsStore.h"
#include "WarningCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using testsupport::WarningCapture;
using vantle::FileSettingsStore;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A JSON object of `size` bytes that sets the learner's level.
QByteArray settingsOfSize(qsizetype size)
{
    QByteArray json = "{\"learnerLevel\": \"advanced\"}";
    return json.insert(1, QByteArray(size - json.size(), ' '));
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + u"/config/Vantle"_s;
    QString path = folder + u"/settings.json"_s;
};

} // namespace

TEST_F(SettingsStoreTest, WhatIsNoSettingsFileGivesDefaultsOneWarningAndIsNeverWrittenOver)
{
    enum class Kind { fifo, symlink, folder, tooLarge };
    const struct
    {
        const char *name;
        Kind kind;
    } rows[] = {
        { "a FIFO", Kind::fifo },
        { "a symlink to a settings file", Kind::symlink },
        { "a folder", Kind::folder },
        { "a file over 1 MiB", Kind::tooLarge },
    };
    const QByteArray good = settingsOfSize(64);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir home;
        const QString at = home.path() + u"/Vantle/settings.json"_s;
        const QString target = home.path() + u"/elsewhere.json"_s;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
        switch (row.kind) {
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
            break;
        case Kind::symlink:
            writeFile(target, good);
            ASSERT_TRUE(QFile::link(target, at));
            break;
        case Kind::folder:
            ASSERT_TRUE(QDir().mkpath(at));
            break;
        case Kind::tooLarge:
            writeFile(at, settingsOfSize(FileSettingsStore::kMaxBytes + 1));
            break;
        }
        struct stat before = {};
        ASSERT_EQ(::lstat(QFile::encodeName(at).constData(), &before), 0);

        WarningCapture capture;
        QElapsedTimer clock;
        clock.start();
        FileSettingsStore store(at);
        EXPECT_LT(clock.elapsed(), 1000) << "opened without waiting";
        EXPECT_FALSE(store.contains(vantle::SettingKeys::learnerLevel));
        EXPECT_FALSE(store.value(vantle::SettingKeys::learnerLevel).isValid());
        EXPECT_FALSE(store.writesThrough());
        store.setValue(vantle::SettingKeys::shareScreen, true);
        store.setValue(vantle::SettingKeys::learnerLevel, u"beginner"_s);
        EXPECT_EQ(store.value(vantle::SettingKeys::shareScreen), QVariant(true)) << "kept for this run";
        EXPECT_EQ(capture.logged().size(), 1) << capture.joined().toStdString();

        struct stat after = {};
        ASSERT_EQ(::lstat(QFile::encodeName(at).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        if (row.kind == Kind::symlink) {
            EXPECT_EQ(contents(target), good);
        }
        EXPECT_EQ(QDir(QFileInfo(at).path())
                      .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { u"settings.json"_s })
            << "no temporary file left beside it";
    }
}

TEST_F(SettingsStoreTest, APathThatCannotBeLookedAtIsLoggedWithItsRealReason)
{
    // A folder that is a symlink to itself: looking at anything in it fails with ELOOP, as a
    // folder of another user's fails with EACCES.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    ASSERT_TRUE(QFile::link(folder, folder));
    WarningCapture capture;
    FileSettingsStore store(path);
    EXPECT_FALSE(store.writesThrough());
    store.setValue(vantle::SettingKeys::shareScreen, true);
    EXPECT_EQ(store.value(vantle::SettingKeys::shareScreen), QVariant(true)) << "kept for this run";
    ASSERT_EQ(capture.logged().size(), 1) << capture.joined().toStdString();
    const QString warning = capture.logged().front();
    EXPECT_TRUE(warning.contains(QString::fromLocal8Bit(std::strerror(ELOOP)))) << warning.toStdString();
    EXPECT_FALSE(warning.contains(u"regular file"_s)) << warning.toStdString();
}

TEST_F(SettingsStoreTest, AFileOfExactlyTheLimitIsRead)
{
    writeFile(path, settingsOfSize(FileSettingsStore::kMaxBytes));
    WarningCapture capture;
    FileSettingsStore store(path);
    EXPECT_EQ(store.value(vantle::SettingKeys::learnerLevel).toString(), u"advanced"_s);
    EXPECT_TRUE(store.writesThrough());
    EXPECT_TRUE(capture.logged().isEmpty());
}

TEST_F(SettingsStoreTest, ValuesWrittenComeBackWithTheirTypesInANewStore)
{
    {
        FileSettingsStore store(path);
        store.setValue(vantle::SettingKeys::shareScreen, false);
        store.setValue(vantle::SettingKeys::learnerLevel, u"advanced"_s);
        store.setValue(u"VantlePanel/frame"_s, QVariantList { 5, 6, 400, 600 });
    }
    FileSettingsStore again(path);
    EXPECT_EQ(again.value(vantle::SettingKeys::shareScreen).typeId(), QMetaType::Bool);
    EXPECT_FALSE(again.value(vantle::SettingKeys::shareScreen).toBool());
    EXPECT_EQ(again.value(vantle::SettingKeys::learnerLevel).toString(), u"advanced"_s);
    EXPECT_EQ(again.value(u"VantlePanel/frame"_s).toList().size(), 4);
    EXPECT_TRUE(contents(path).contains("\"learnerLevel\": \"advanced\""));
}

TEST_F(SettingsStoreTest, AFolderThatCannotBeWrittenLogsOneWarningAndKeepsTheChange)
{
    // A regular file where the settings folder should be stops every write, even root's.
    writeFile(folder, "not a folder");
    WarningCapture capture;
    FileSettingsStore store(path);
    EXPECT_TRUE(capture.logged().isEmpty()) << "nothing there yet is no fault";
    store.setValue(vantle::SettingKeys::compactPanel, true);
    store.setValue(vantle::SettingKeys::learnerLevel, u"intermediate"_s);
    store.setValue(vantle::SettingKeys::compactPanel, false);
    EXPECT_EQ(capture.logged().size(), 1) << capture.joined().toStdString();
    EXPECT_TRUE(capture.logged().value(0).contains(path));
    EXPECT_EQ(store.value(vantle::SettingKeys::learnerLevel).toString(), u"intermediate"_s);
    EXPECT_EQ(contents(folder), "not a folder");

    // Writable again: the next change is saved, and a later failure is told again.
    QFile::remove(folder);
    store.setValue(vantle::SettingKeys::compactPanel, true);
    EXPECT_EQ(FileSettingsStore(path).value(vantle::SettingKeys::learnerLevel).toString(), u"intermediate"_s);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");
    store.setValue(vantle::SettingKeys::compactPanel, false);
    EXPECT_EQ(capture.logged().size(), 2);
}
