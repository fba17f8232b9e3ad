// test-label: qt
// The wizard's editor step over real parts: the extension installer pointed at a fake tree of
// editor tools, and a real editor bridge with an editor peer that connects while the step shows.
#include "DiskInstallState.h"
#include "EditorPeer.h"
#include "FakeEditorTree.h"
#include "FakeLinkOpener.h"
#include "FakeMicAccess.h"
#include "RunTask.h"
#include "ViewHarness.h"
#include "text/Strings.h"
#include "views/SetupVM.h"

#include <NuboCore/EditorBridge.h>

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace vantle;
using namespace vantle::views_testing;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A fake state whose install runs the real installer over the tree, as the app's state does:
// busy while it runs, then the outcome as the notice.
class InstallingState : public DiskInstallState
{
public:
    InstallingState(const FakeEditorTree &tree, std::chrono::milliseconds toolTimeout)
        : DiskInstallState(tree)
        , m_installer(tree.installer(toolTimeout))
    { }

    void installExtension() override
    {
        FakeAppState::installExtension();
        run();
    }

private:
    QCoro::Task<> run()
    {
        QPointer<InstallingState> self(this);
        setInstallingExtension(true);
        QCoro::Task<ExtensionInstaller::Outcome> installing = m_installer.install();
        const ExtensionInstaller::Outcome outcome = co_await std::move(installing);
        if (!self)
            co_return;
        setNotice(outcome.installed ? Strings::forLanguage(language()).extensionInstalled(outcome.names)
                                    : outcome.message);
        setInstallingExtension(false);
    }

    ExtensionInstaller m_installer;
};

class EditorStep : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tree_.valid()); }

    QQuickItem *open(FakeAppState &state)
    {
        state.setPreviewSetupStep(static_cast<int>(SetupStep::Editor));
        state.setSetupComplete(false);
        QQuickItem *root
            = harness_.load(u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(360, 560));
        if (root) {
            for (QObject *object : objectsUnder(root)) {
                if (auto *model = qobject_cast<SetupVM *>(object)) {
                    model->setMicAccess(&mic_);
                    model->setLinkOpener(&links_);
                }
            }
        }
        harness_.settle();
        return root;
    }
    bool shown(const char *name) { return harness_.find(QString::fromLatin1(name))->isVisible(); }
    // Runs events until `done` or the time is up; then once more, for the views' queued refresh.
    template<class Done> bool waitUntil(Done done, std::chrono::milliseconds limit = 10s)
    {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            harness_.settle();
            if (done()) {
                harness_.settle();
                return true;
            }
            QTest::qWait(20);
        }
        return false;
    }

    FakeEditorTree tree_;
    FakeMicAccess mic_;
    FakeLinkOpener links_;
    ViewHarness harness_;
};

} // namespace

TEST_F(EditorStep, AnEditorToolInstalledMeanwhileIsSeenAtTheNextChange)
{
    InstallingState state(tree_, 120s);
    ASSERT_NE(open(state), nullptr);
    EXPECT_TRUE(shown("noEditor"));
    EXPECT_FALSE(shown("installButton"));
    ASSERT_TRUE(tree_.tool(tree_.home + u"/.local/bin/code"_s));
    state.setNotice(u"Something else happened."_s);
    harness_.settle();
    EXPECT_TRUE(shown("installButton"));
    EXPECT_FALSE(shown("noEditor"));
    EXPECT_EQ(harness_.find(u"editorNotice"_s)->property("text").toString(), u"Something else happened."_s);
}

TEST_F(EditorStep, ARecordedInstallShowsItsOutcomeAndEnablesTheButtonAgain)
{
    ASSERT_TRUE(tree_.tool(tree_.root + u"/usr/bin/code"_s));
    InstallingState state(tree_, 120s);
    ASSERT_NE(open(state), nullptr);
    QQuickItem *button = harness_.find(u"installButton"_s);
    harness_.click(button);
    harness_.settle();
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !state.installingExtension(); }));
    EXPECT_TRUE(button->isEnabled());
    ASSERT_EQ(tree_.calls().size(), 1);
    EXPECT_TRUE(tree_.calls().front().contains(u"--install-extension"_s));
    EXPECT_EQ(harness_.find(u"editorNotice"_s)->property("text").toString(),
        Strings::forLanguage(AppLanguage::english).extensionInstalled({ u"VS Code"_s }));
    EXPECT_TRUE(shown("editorNotice"));
}

TEST_F(EditorStep, AHangingToolIsEndedAndTheFailureShows)
{
    ASSERT_TRUE(tree_.tool(tree_.root + u"/usr/bin/code"_s, "sleep 30"));
    InstallingState state(tree_, 300ms);
    ASSERT_NE(open(state), nullptr);
    harness_.click(harness_.find(u"installButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !state.installingExtension(); }, 5s));
    EXPECT_TRUE(harness_.find(u"installButton"_s)->isEnabled());
    EXPECT_TRUE(shown("editorNotice"));
    EXPECT_NE(harness_.find(u"editorNotice"_s)->property("text").toString(),
        Strings::forLanguage(AppLanguage::english).extensionInstalled({ u"VS Code"_s }));
}

TEST_F(EditorStep, ThePackageGoneDuringAnInstallShowsTheWarningAndNotTheNotice)
{
    ASSERT_TRUE(tree_.tool(tree_.root + u"/usr/bin/code"_s, "rm -f '" + tree_.package.toUtf8() + "'; exit 0"));
    InstallingState state(tree_, 120s);
    ASSERT_NE(open(state), nullptr);
    harness_.click(harness_.find(u"installButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !state.installingExtension(); }));
    EXPECT_FALSE(QFile::exists(tree_.package));
    EXPECT_TRUE(state.notice().has_value()); // the install went on to its end
    EXPECT_TRUE(shown("noEditor"));
    EXPECT_FALSE(shown("editorNotice"));
    EXPECT_FALSE(shown("installButton"));
}

TEST_F(EditorStep, AnEditorConnectingOverTheBridgeShowsTheConnectedLine)
{
    ASSERT_TRUE(tree_.tool(tree_.root + u"/usr/bin/code"_s));
    InstallingState state(tree_, 120s);
    const std::string token = "wizard-editor-step-token";
    nubo::EditorBridge bridge(token, 0);
    bridge.onPeerCountChanged = [&state](int count) { state.setEditorWindows(count); };
    const nubo::EditorBridge::StartResult started = runTask(bridge.start());
    ASSERT_TRUE(started.ok());
    ASSERT_NE(open(state), nullptr);
    EXPECT_TRUE(shown("skipButton"));
    EXPECT_FALSE(harness_.find(u"nextButton"_s)->isEnabled());

    nubo::fake::EditorPeer peer(token);
    ASSERT_TRUE(peer.connectAndAuthenticate(started.port));
    ASSERT_TRUE(waitUntil([&] { return state.editorWindows() == 1; }));
    harness_.settle();
    EXPECT_TRUE(shown("editorConnected"));
    EXPECT_FALSE(shown("installButton") || shown("editorWaiting") || shown("noEditor"));
    EXPECT_FALSE(shown("skipButton"));
    EXPECT_TRUE(harness_.find(u"nextButton"_s)->isEnabled());
}
