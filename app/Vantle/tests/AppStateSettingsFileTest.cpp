// test-label: qt
// The learner's settings file as the state uses it when it cannot be written, or is no settings file
// at all: the panel follows the changes for this run, nothing is put in its way, and the fault is
// told once in the log, never in the panel.
#include "StateRig.h"
#include "WarningCapture.h"
#include "state/AppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using nubo::wire::LearnerLevel;
using testsupport::WarningCapture;
using vantle::AppState;
using namespace staterig;

namespace {

int settingsWarnings(const WarningCapture &capture)
{
    return int(capture.logged().filter(QStringLiteral("settings")).size());
}

} // namespace

TEST(AppStateSettingsFile, ChangesThatCannotBeSavedStayForTheRunAndAreToldOnceInTheLog)
{
    enum class Kind { folderBlocked, fifo };
    for (const Kind kind : { Kind::folderBlocked, Kind::fifo }) {
        SCOPED_TRACE(kind == Kind::fifo ? "a FIFO at the file" : "a regular file where the folder goes");
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Vantle");
        const QString path = folder + QStringLiteral("/settings.json");
        if (kind == Kind::fifo) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }

        WarningCapture capture;
        AppState::Options options;
        options.settings = std::make_shared<vantle::FileSettingsStore>(path);
        options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
        AppState state(options);
        state.setLevel(LearnerLevel::Advanced);
        state.setCompact(true);
        state.setShareScreen(false);
        EXPECT_EQ(state.level(), LearnerLevel::Advanced);
        EXPECT_TRUE(state.compact());
        EXPECT_FALSE(state.hasNotice());
        EXPECT_EQ(settingsWarnings(capture), 1) << capture.joined().toStdString();
        if (kind == Kind::fifo) {
            EXPECT_FALSE(QFileInfo(path).isFile()) << "the FIFO is still there, not replaced";
            EXPECT_TRUE(QFileInfo::exists(path));
        } else {
            EXPECT_TRUE(QFileInfo(folder).isFile());
            EXPECT_EQ(QFileInfo(folder).size(), 0);
        }
    }
}
