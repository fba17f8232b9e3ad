// test-label: qt
// test-main: own
// The `vantle` program's process as other programs of the desktop meet it: the hangup of the
// terminal that started it, what another program of the same user may read of it and of its
// backend, and its descriptor limit. The test and the programs it starts run in a network of their
// own: the app's fixed editor port is theirs whatever else holds it.
#include "PrivateDisplay.h"
#include "StateRig.h"

#include <NuboCore/KeyStore.h>

#include <PrivateNetwork.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace staterig;

#ifdef NUBO_REAL_BACKEND
namespace {

// One learner's folders, with the real backend as the app's backend.
struct Desk
{
    QTemporaryDir dir;
    QString support = dir.path() + "/data/Vantle";
    QString runtime = dir.path() + "/runtime";
    QString backendLog = support + "/backend.log";

    Desk()
    {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void storeKey()
    {
        ASSERT_TRUE(nubo::KeyStore::saveFile(nubo::APIKeys { kKey }, support + "/api-keys.json"));
    }
    qint64 backendPid() const { return fileContents(support + "/backend.pid").trimmed().toLongLong(); }
    bool backendListening() const { return fileContents(backendLog).contains("vantle backend listening"); }
    bool appListening() const { return QFileInfo::exists(runtime + "/vantle.sock"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        env.insert("VANTLE_BACKEND", NUBO_REAL_BACKEND);
        env.insert("NUBO_OPENAI_BASE_URL", "http://127.0.0.1:9/");
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
};

// The descriptor limit the app starts with.
struct StartLimit
{
    rlim_t soft = 0;
    rlim_t hard = 0;
};

// Gives up CAP_SYS_PTRACE, the one privilege by which root reads every process where an ordinary
// user reads only the dumpable ones of their own, and that root keeps even against a process
// with no privilege of its own. `forPrograms` also takes it from every program this one runs.
// Safe between fork and exec.
bool dropTracePrivilege(bool forPrograms)
{
    if (forPrograms && ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << (CAP_SYS_PTRACE % 32);
    auto &set = data[CAP_SYS_PTRACE / 32];
    set.effective &= ~bit;
    if (forPrograms) {
        set.permitted &= ~bit;
        set.inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

struct Launch
{
    std::optional<StartLimit> limit;
    bool withoutTracePrivilege = false; // the app and its backend, as an ordinary user runs them
};

// The built app, started as a shell starts a job: in a process group of its own.
class App
{
public:
    explicit App(const Desk &desk, Launch launch = {})
    {
        m_process.setProcessEnvironment(desk.environment());
        m_process.setChildProcessModifier([launch] {
            ::setpgid(0, 0);
            if (launch.limit) {
                const rlimit wanted { launch.limit->soft, launch.limit->hard };
                ::setrlimit(RLIMIT_NOFILE, &wanted);
            }
            if (launch.withoutTracePrivilege && !dropTracePrivilege(true))
                ::_exit(126);
        });
        m_process.start(QCoreApplication::applicationDirPath() + "/vantle", {});
    }
    ~App()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool started() { return m_process.waitForStarted(5000); }
    pid_t pid() const { return pid_t(m_process.processId()); }
    bool catches(int signal) const { return catchesSignal(pid(), signal); }
    bool finished(std::chrono::milliseconds limit)
    {
        return eventually([&] { return m_process.state() == QProcess::NotRunning; }, limit);
    }
    bool endedWith(int status) const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == status;
    }
    QByteArray output() { return m_process.readAllStandardOutput() + m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

// A field of /proc/<pid>/limits: the soft and the hard value of the row that starts with `name`.
std::pair<QByteArray, QByteArray> limitOf(pid_t pid, const QByteArray &name)
{
    for (const QByteArray &line : fileContents(QStringLiteral("/proc/%1/limits").arg(pid)).split('\n')) {
        if (!line.startsWith(name))
            continue;
        const QList<QByteArray> fields = line.mid(name.size()).simplified().split(' ');
        if (fields.size() >= 2)
            return { fields[0], fields[1] };
    }
    return {};
}

// Whether another program of the same user may read the descriptors of `pid`, as the app reads
// its backend's for the listener check: asked from a child without the trace privilege that is
// not dumpable itself, as the app is.
bool sameUserMayInspect(pid_t pid)
{
    const QByteArray path = QStringLiteral("/proc/%1/fd").arg(pid).toLatin1();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!dropTracePrivilege(false) || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
            ::_exit(2);
        // The folder lists for anyone of the user; each link is behind the kernel's check.
        DIR *dir = ::opendir(path.constData());
        if (!dir)
            ::_exit(3);
        int outcome = 3;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            char link[512];
            char target[256];
            std::snprintf(link, sizeof link, "%s/%s", path.constData(), entry->d_name);
            if (::readlink(link, target, sizeof target) >= 0)
                ::_exit(0);
            if (errno == EACCES || errno == EPERM)
                outcome = 1;
        }
        ::_exit(outcome);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    EXPECT_LE(WEXITSTATUS(status), 1) << "the probe itself failed: " << WEXITSTATUS(status);
    return WEXITSTATUS(status) == 0;
}

} // namespace

TEST(ShellProgramProcess, AHangupEndsTheAppInOrderAndStopsItsBackend)
{
    const struct
    {
        const char *name;
        bool wholeGroup; // the shell's hangup reaches the job's every process, the backend too
    } rows[] = {
        { "SIGHUP to the app", false },
        { "SIGHUP to the app's process group", true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        desk.storeKey();
        App app(desk);
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(eventually([&] { return app.catches(SIGTERM) && desk.appListening(); }, 15s));
        ASSERT_TRUE(eventually([&] { return desk.backendPid() > 0 && desk.backendListening(); }, 15s));
        const qint64 backend = desk.backendPid();
        // The job's hangup reaches the app alone, so the backend never ends before the app asks.
        EXPECT_NE(::getpgid(pid_t(backend)), app.pid());
        spin(300ms);

        ASSERT_GT(app.pid(), 0);
        ::kill(row.wholeGroup ? -app.pid() : app.pid(), SIGHUP);
        ASSERT_TRUE(app.finished(15s));
        EXPECT_TRUE(app.endedWith(0)) << app.output().toStdString();
        EXPECT_FALSE(processAlive(backend));
        EXPECT_FALSE(QFileInfo::exists(desk.support + "/backend.pid"));
        EXPECT_FALSE(QFileInfo::exists(desk.support + "/backend.previous.log"))
            << "no second backend was started";
        EXPECT_FALSE(fileContents(desk.backendLog).contains("graceful shutdown failed"));
    }
}

TEST(ShellProgramProcess, AnotherProgramOfTheUserCannotReadTheAppButTheAppCanReadItsBackend)
{
    Desk desk;
    desk.storeKey();
    App app(desk, { std::nullopt, true });
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(eventually([&] { return desk.backendPid() > 0 && desk.backendListening(); }, 15s));
    const pid_t backend = pid_t(desk.backendPid());

    EXPECT_FALSE(sameUserMayInspect(app.pid())) << "the app holds the key and the device token";
    EXPECT_TRUE(sameUserMayInspect(backend)) << "the listener check lists the backend's descriptors";
    EXPECT_EQ(limitOf(backend, "Max core file size"), std::make_pair(QByteArray("0"), QByteArray("0")));

    testsupport::signalProcess(app.pid(), SIGTERM);
    ASSERT_TRUE(app.finished(15s));
    EXPECT_TRUE(app.endedWith(0)) << app.output().toStdString();
}

TEST(ShellProgramProcess, TheAppRaisesItsSoftDescriptorLimitToTheHardOneUpToSixtyFiveThousand)
{
    // A hard limit above our own needs a privilege the tests may not have: the rows stay below it.
    rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlim_t ownHard = own.rlim_max;
    const struct
    {
        StartLimit start;
        rlim_t soft; // as the running app has it
    } rows[] = {
        { { 256, std::min<rlim_t>(ownHard, 4096) }, std::min<rlim_t>(ownHard, 4096) },
        { { 256, ownHard }, std::min<rlim_t>(ownHard, 65536) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.start.hard);
        Desk desk;
        App app(desk, { row.start, false });
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(eventually([&] { return app.catches(SIGTERM) && desk.appListening(); }, 15s));
        const auto [soft, hard] = limitOf(app.pid(), "Max open files");
        EXPECT_EQ(soft, QByteArray::number(qulonglong(row.soft)));
        EXPECT_EQ(hard, QByteArray::number(qulonglong(row.start.hard)));
        testsupport::signalProcess(app.pid(), SIGTERM);
        ASSERT_TRUE(app.finished(15s));
        EXPECT_TRUE(app.endedWith(0)) << app.output().toStdString();
    }
}
#endif

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
