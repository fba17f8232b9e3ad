// test-label: qt
#include "install/ExtensionInstaller.h"
#include "FakeEditorTree.h"
#include "RunTask.h"
#include "text/L10n.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace vantle;
using namespace std::chrono_literals;

// A fake file system (see FakeEditorTree) with the package in place and English texts.
class ExtensionInstallerTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, but TearDown() still runs. Each
    // test has its own fixture object and so its own tree.
    void SetUp() override
    {
        ASSERT_TRUE(tree.valid());
        root = tree.root;
        home = tree.home;
        package = tree.package;
        L10n::setCurrent(AppLanguage::english);
    }
    // Runs even when an assertion ends a test early, so a language switched in one test does not
    // reach the next.
    void TearDown() override { L10n::setCurrent(AppLanguage::english); }

    // Gives a new installer at each call, so what a test sees across two calls comes from the tree
    // or from state the installers share.
    ExtensionInstaller installer(std::chrono::milliseconds timeout = 120s) const { return tree.installer(timeout); }
    // ASSERT_TRUE leaves only this helper, not the test that called it: the test goes on, already
    // marked as failed.
    static void write(const QString &path, const QByteArray &content, bool executable = false)
    {
        ASSERT_TRUE(FakeEditorTree::write(path, content, executable)) << path.toStdString();
    }
    // The body is shell code that decides how the fake tool ends; by default it succeeds.
    void tool(const QString &path, const QByteArray &body = "exit 0")
    {
        ASSERT_TRUE(tree.tool(path, body)) << path.toStdString();
    }
    QStringList calls() const { return tree.calls(); }

    FakeEditorTree tree;
    QString root, home, package;
};

TEST_F(ExtensionInstallerTest, EditorTableAndCandidateOrder)
{
    QStringList names;
    for (const auto &editor : ExtensionInstaller::knownEditors())
        names << editor.name;
    EXPECT_EQ(names,
        (QStringList { "VS Code", "VS Code Insiders", "Cursor", "Windsurf", "VSCodium", "Antigravity", "Kiro",
            "Trae" }));
    // Index 4 counts from zero: VS Code 0, VS Code Insiders 1, Cursor 2, Windsurf 3, VSCodium 4. A
    // new editor placed before it in the table shifts this index.
    const auto &codium = ExtensionInstaller::knownEditors().at(4);
    // The lists are compared in order, and the order decides which copy is used: the editor's own
    // folders come first, then the shared bin folders, with snap last.
    EXPECT_EQ(installer().candidatePaths(codium),
        (QStringList { root + "/usr/share/codium/bin/codium", root + "/opt/codium/bin/codium",
            home + "/.local/share/codium/bin/codium", root + "/usr/local/bin/codium",
            root + "/usr/bin/codium", home + "/.local/bin/codium", root + "/snap/bin/codium" }));
}

// Cursor is created first but listed second, since results follow the editor table. VS Code has
// two tools and still gives one entry, the earlier candidate under /usr/share.
TEST_F(ExtensionInstallerTest, FindsToolsAtFixedPlacesOnly)
{
    tool(home + "/.local/share/cursor/bin/cursor");
    tool(root + "/snap/bin/windsurf");
    tool(root + "/usr/share/code/bin/code");
    tool(root + "/usr/bin/code");
    write(root + "/usr/bin/codium", "not executable");
    // Folders usually carry the execute bit too, so testing for that bit alone would take this one
    // for a tool.
    QDir().mkpath(root + "/usr/local/bin/kiro"); // a folder, not a tool
    tool(root + "/somewhere/else/trae");
    const auto found = installer().installedEditors();
    // Must stop the test when the size is wrong, because the lines below index up to found[2].
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].editor.name, "VS Code");
    EXPECT_EQ(found[0].cli, root + "/usr/share/code/bin/code");
    EXPECT_EQ(found[1].cli, home + "/.local/share/cursor/bin/cursor");
    EXPECT_EQ(found[2].cli, root + "/snap/bin/windsurf");
    EXPECT_TRUE(installer().canInstall());
}

// The VS Code tool under /usr/share fails, and the one in /usr/bin is not tried in its place: each
// editor gets one run. One success is enough for installed, and names lists just the editors that
// accepted the package.
TEST_F(ExtensionInstallerTest, RunsEachFoundToolOnceInTableOrder)
{
    tool(root + "/usr/share/code/bin/code", "exit 1");
    tool(root + "/usr/bin/code");
    tool(root + "/opt/codium/bin/codium", "exit 0");
    const auto outcome = QCoro::waitFor(installer().install());
    EXPECT_TRUE(outcome.installed);
    EXPECT_EQ(outcome.names, QStringList { "VSCodium" });
    const QString args = "--install-extension " + package + " --force";
    EXPECT_EQ(calls(),
        (QStringList { root + "/usr/share/code/bin/code|" + args + "|/dev/null",
            root + "/opt/codium/bin/codium|" + args + "|/dev/null" }));
}

TEST_F(ExtensionInstallerTest, APackagePutInTheNamedFolderIsTheOneInstalled)
{
    // The notes tell the learner to put vantle.vsix in packageFolder(): that is where the installer
    // looks first, so a package there wins over any other candidate.
    const ExtensionInstaller system(ExtensionInstaller::systemLayout());
    EXPECT_EQ(
        system.packageFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/vantle"));
    // With no package folder in the layout, the answer is an empty string and not a path built
    // from nothing.
    EXPECT_EQ(ExtensionInstaller({ root, home, {}, 120s }).packageFolder(), QString());

    const QString placed = installer().packageFolder() + "/vantle.vsix";
    // This folder does not exist until the write below, which is why the other tests fall through
    // to the tree's own package.
    EXPECT_EQ(installer().packageFolder(), tree.path() + "/missing");
    write(placed, "PK");
    tool(root + "/usr/bin/code");
    EXPECT_EQ(installer().bundledVSIX(), placed);
    // The installer is a temporary that is gone after this line, while its task may still be
    // running, so install() must not need the object afterwards.
    auto installing = installer().install();
    EXPECT_TRUE(runTask(std::move(installing)).installed);
    EXPECT_EQ(
        calls(), QStringList { root + "/usr/bin/code|--install-extension " + placed + " --force|/dev/null" });
}

TEST_F(ExtensionInstallerTest, FailureOutcomes)
{
    const Strings &english = L10n::current();
    // Nothing found.
    EXPECT_FALSE(installer().canInstall());
    EXPECT_EQ(
        QCoro::waitFor(installer().install()).message, english.extensionNoEditor(tree.path() + "/missing"));

    // Every tool refuses.
    tool(root + "/usr/bin/code", "exit 3");
    // The shell kills itself, so this tool ends by a signal and not with an exit code; that counts
    // as a refusal as well.
    tool(root + "/usr/bin/trae", "kill -9 $$");
    auto outcome = QCoro::waitFor(installer().install());
    EXPECT_FALSE(outcome.installed);
    EXPECT_EQ(outcome.message, english.extensionRefused);

    // No package: nothing runs.
    QFile::remove(package);
    // Drops the calls logged by the run above; otherwise the empty list expected below would prove
    // nothing.
    QFile::remove(tree.log);
    EXPECT_FALSE(installer().canInstall());
    // The tools are still in place, yet a missing package gives the same message as a missing
    // editor.
    EXPECT_EQ(
        QCoro::waitFor(installer().install()).message, english.extensionNoEditor(tree.path() + "/missing"));
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ExtensionInstallerTest, ToolsThatCannotStartAreSkipped)
{
    // The file passes the executable check, but its interpreter does not exist, so starting it
    // fails. When no tool could start, the message is extensionRunFailed and not extensionRefused.
    write(root + "/usr/bin/code", "#!/nonexistent/interpreter\n", true);
    EXPECT_EQ(QCoro::waitFor(installer().install()).message, L10n::current().extensionRunFailed);
    tool(root + "/usr/bin/kiro");
    auto outcome = QCoro::waitFor(installer().install());
    EXPECT_EQ(outcome.names, QStringList { "Kiro" });
}

TEST_F(ExtensionInstallerTest, HangingToolIsKilledAndTheNextStillRuns)
{
    // The shell waits for a background sleep, so the tool is two processes and outlasts the 300 ms
    // limit by far.
    tool(root + "/usr/bin/code", "sleep 30 & wait");
    tool(root + "/usr/bin/codium");
    QElapsedTimer clock;
    clock.start();
    auto outcome = QCoro::waitFor(installer(300ms).install());
    // Far below the 30 seconds of the sleep, with room for a slow machine: install() may not wait
    // for the hanging tool to end by itself.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(outcome.names, QStringList { "VSCodium" });
    EXPECT_FALSE(calls().contains("overlap"));
}

TEST_F(ExtensionInstallerTest, SecondInstallWhileOneRunsAndLanguageFixedAtStart)
{
    // One second keeps the first install busy while the second is tried, and exit 1 makes it end
    // with a message to compare.
    tool(root + "/usr/bin/code", "sleep 1; exit 1");
    const QString englishRefused = L10n::current().extensionRefused;
    std::optional<ExtensionInstaller::Outcome> first;
    auto body = [&]() -> QCoro::Task<> { first = co_await installer().install(); };
    auto running = body();
    // Runs the event loop so the first install gets going; at 200 ms its tool is still asleep.
    QTest::qWait(200);
    L10n::setCurrent(AppLanguage::spanish);
    // Comes from another installer object, so the mark that an install is running has to be shared
    // between them. It is turned away at once, in Spanish, the language current at its own start.
    auto second = QCoro::waitFor(installer().install());
    EXPECT_EQ(second.message, L10n::current().extensionRunFailed);
    // Asserted, since reading first below without a value would be undefined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 5000));
    EXPECT_EQ(first->message, englishRefused);
    // Makes sure the two languages word this differently; if they did not, the check above would
    // pass in either one.
    EXPECT_NE(englishRefused, L10n::current().extensionRefused);
}

} // namespace
