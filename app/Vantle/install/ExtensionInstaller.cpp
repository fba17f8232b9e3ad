/*
 * Finds the known editors' command-line tools on disk and has each one install the bundled
 * extension package. candidatePaths builds the places to look, installedEditors keeps the first
 * executable per editor, and bundledVSIX picks the package. install is a coroutine that collects
 * all of this before its first wait, then runs the tools one after another through runTool and
 * folds their results into one outcome. A process-wide flag turns away a second install while one
 * is running.
 */
#include "install/ExtensionInstaller.h"

#include "text/L10n.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/SignalWait.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace vantle {

namespace {

// Limits each wait for a state change while the tool is starting; the run itself has its own
// timeout.
constexpr std::chrono::milliseconds kStartWait { 30000 };
constexpr std::chrono::milliseconds kReapAfterKill { 5000 };

// One install at a time in the whole process: two runs of the same tool would race on the
// editor's extension folder.
std::atomic<bool> g_installing { false };

// Clears the flag however the coroutine ends, by co_return, by exception or by being destroyed
// while suspended. Create it only after winning the exchange in install, or it would release
// another run's claim.
struct InstallingFlag
{
    ~InstallingFlag() { g_installing.store(false); }
};

// The isFile test matters because folders usually carry the execute bit too. Symbolic links are
// followed, so a link to an executable counts.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Runs one tool to its end (or kills it after `timeout`). Gives whether it started and whether
// it exited with status 0.
struct ToolRun
{
    // Kept apart from succeeded so that install can tell a tool that never ran from one that ran
    // and failed.
    bool started = false;
    bool succeeded = false;
};

// The strings are taken by value: the coroutine frame needs its own copies, since references could
// dangle across a suspension.
QCoro::Task<ToolRun> runTool(QString cli, QString vsix, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(cli);
    process.setArguments({ QStringLiteral("--install-extension"), vsix, QStringLiteral("--force") });
    // With null devices the tool cannot wait for typed input, and no output piles up in pipes that
    // nobody reads.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so a tool that outlives its time is ended with whatever it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    // QProcess reports a failed start only through errorOccurred, so wait for the state to leave
    // Starting rather than for `started`. Each wait is a named object: g++ 12 mishandles
    // temporaries inside a co_await expression.
    ToolRun run;
    while (process.state() == QProcess::Starting) {
        nubo::SignalWait changed(&process, &QProcess::stateChanged, kStartWait);
        if (!co_await changed.outcome())
            break;
    }
    // A failed start leaves Starting for NotRunning with FailedToStart set; a wait that timed out
    // is still in Starting. Both count as not started.
    run.started = process.state() != QProcess::Starting && process.error() != QProcess::FailedToStart;
    if (!run.started) {
        process.kill();
        co_return run;
    }
    // A quick tool may have finished already. Waiting for its finished signal then would last the
    // whole timeout, so its exit status is read directly below.
    if (process.state() == QProcess::Running) {
        nubo::SignalWait exited(&process, &QProcess::finished, timeout);
        if (!co_await exited.outcome()) {
            // The child made itself a group leader, so its process id is also the group id, and
            // the negated id addresses the whole group. An id of 0 must be kept out, as kill would
            // then signal the app's own group.
            const qint64 pid = process.processId();
            if (pid > 0)
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
            process.kill();
            // Gives the event loop a chance to collect the killed child, for at most 5 seconds,
            // before the QProcess is destroyed; its destructor would otherwise block the thread
            // waiting for a running child.
            if (process.state() != QProcess::NotRunning) {
                nubo::SignalWait reaped(&process, &QProcess::finished, kReapAfterKill);
                co_await reaped.outcome();
            }
            // Here started is true and succeeded false, so a timeout counts as a tool that ran and
            // failed.
            co_return run;
        }
    }
    run.succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    co_return run;
}

} // namespace

ExtensionInstaller::Layout ExtensionInstaller::systemLayout()
{
    // An empty root makes the search paths plain absolute ones such as /usr/bin; another root
    // moves the system folders below it, while home is given separately. Each tool gets 120
    // seconds.
    return { QString(), QDir::homePath(), nubo::AppPaths::resourceCandidates(QStringLiteral("vantle.vsix")),
        std::chrono::milliseconds(120000) };
}

ExtensionInstaller::ExtensionInstaller(Layout layout)
    : m_layout(std::move(layout))
{ }

const std::vector<ExtensionInstaller::Editor> &ExtensionInstaller::knownEditors()
{
    static const std::vector<Editor> editors = {
        { QStringLiteral("VS Code"), QStringLiteral("code"), { QStringLiteral("code") } },
        { QStringLiteral("VS Code Insiders"), QStringLiteral("code-insiders"),
            { QStringLiteral("code-insiders") } },
        { QStringLiteral("Cursor"), QStringLiteral("cursor"), { QStringLiteral("cursor") } },
        { QStringLiteral("Windsurf"), QStringLiteral("windsurf"), { QStringLiteral("windsurf") } },
        { QStringLiteral("VSCodium"), QStringLiteral("codium"), { QStringLiteral("codium") } },
        { QStringLiteral("Antigravity"), QStringLiteral("antigravity"), { QStringLiteral("antigravity") } },
        { QStringLiteral("Kiro"), QStringLiteral("kiro"), { QStringLiteral("kiro") } },
        { QStringLiteral("Trae"), QStringLiteral("trae"), { QStringLiteral("trae") } },
    };
    return editors;
}

// The order is the priority, since callers stop at the first executable: the editors' own folders
// come before the shared bin folders. One command gives 3 + 4 = 7 paths, from /usr/share down to
// /snap/bin.
QStringList ExtensionInstaller::candidatePaths(const Editor &editor) const
{
    const QString &root = m_layout.root;
    const QString &home = m_layout.home;
    const QStringList folderRoots = { root + QStringLiteral("/usr/share"), root + QStringLiteral("/opt"),
        home + QStringLiteral("/.local/share") };
    const QStringList binFolders
        = { root + QStringLiteral("/usr/local/bin"), root + QStringLiteral("/usr/bin"),
              home + QStringLiteral("/.local/bin"), root + QStringLiteral("/snap/bin") };
    QStringList out;
    for (const QString &folder : folderRoots) {
        for (const QString &command : editor.commands)
            out << folder + u'/' + editor.folder + QStringLiteral("/bin/") + command;
    }
    for (const QString &folder : binFolders) {
        for (const QString &command : editor.commands)
            out << folder + u'/' + command;
    }
    return out;
}

// Names the folder of the first candidate whether or not a package is there, for the message
// install gives; it is empty without candidates.
QString ExtensionInstaller::packageFolder() const
{
    if (m_layout.packageCandidates.isEmpty())
        return {};
    return QFileInfo(m_layout.packageCandidates.front()).absolutePath();
}

std::optional<QString> ExtensionInstaller::bundledVSIX() const
{
    for (const QString &candidate : m_layout.packageCandidates) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return std::nullopt;
}

std::vector<ExtensionInstaller::FoundEditor> ExtensionInstaller::installedEditors() const
{
    std::vector<FoundEditor> found;
    for (const Editor &editor : knownEditors()) {
        for (const QString &candidate : candidatePaths(editor)) {
            if (isExecutableFile(candidate)) {
                // One entry per editor: stopping at the first hit keeps an editor reachable by
                // several paths from being installed to twice.
                found.push_back({ editor, candidate });
                break;
            }
        }
    }
    return found;
}

bool ExtensionInstaller::canInstall() const
{
    if (!bundledVSIX())
        return false;
    // The first editor found settles it; views ask this at every change of the state.
    for (const Editor &editor : knownEditors()) {
        for (const QString &candidate : candidatePaths(editor)) {
            if (isExecutableFile(candidate))
                return true;
        }
    }
    return false;
}

QCoro::Task<ExtensionInstaller::Outcome> ExtensionInstaller::install() const
{
    // Everything is taken now: the texts in the current language, and nothing of `this` is used
    // after the first wait.
    const Strings &texts = L10n::current();
    const QString noEditor = texts.extensionNoEditor(packageFolder());
    const QString refused = texts.extensionRefused;
    const QString runFailed = texts.extensionRunFailed;
    const std::vector<FoundEditor> editors = installedEditors();
    const std::optional<QString> vsix = bundledVSIX();
    const std::chrono::milliseconds timeout = m_layout.toolTimeout;

    // A missing package and a missing editor end in the same message, which carries the package
    // folder.
    if (!vsix || editors.empty())
        co_return Outcome::failure(noEditor);
    // exchange sets the flag and returns its old value in one step, so of two simultaneous calls
    // just one goes on. The loser leaves before InstallingFlag exists and so does not clear the
    // winner's claim.
    if (g_installing.exchange(true))
        co_return Outcome::failure(runFailed);
    InstallingFlag flag;

    QStringList installed;
    bool anyRan = false;
    // A failure does not stop the loop; the remaining editors still get their turn.
    for (const FoundEditor &found : editors) {
        auto running = runTool(found.cli, *vsix, timeout);
        const ToolRun run = co_await running;
        anyRan = anyRan || run.started;
        if (run.succeeded)
            installed << found.editor.name;
    }
    // One success is enough: if two tools run and one fails, the outcome is a success that lists
    // just the other editor.
    if (!installed.isEmpty())
        co_return Outcome::success(installed);
    // With no success, the text depends on whether at least one tool started: refused if so,
    // runFailed if none did.
    co_return Outcome::failure(anyRan ? refused : runFailed);
}

} // namespace vantle
