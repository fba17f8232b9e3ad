#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace nubo {

// Owns nubo-backend as the app's child: finds the program, starts it on a free loopback port with
// its start contract, keeps its log and pid files in the support folder, stops it, and ends a
// backend left behind by an earlier run of the app.
class BackendProcess : public QObject
{
    Q_OBJECT
public:
    // The support folder could not be made or the program could not be launched. The port
    // errors are std::system_error with EMFILE or EADDRNOTAVAIL.
    class LaunchError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Timing
    {
        // How long a stopped child has after SIGTERM before SIGKILL: past the backend's own 10 s
        // shutdown deadline.
        std::chrono::milliseconds stopGrace = std::chrono::seconds(12);
        // How long a stop waits after SIGKILL; a child still there then is left to itself.
        std::chrono::milliseconds killWait = std::chrono::seconds(5);
        std::chrono::milliseconds launchWait = std::chrono::seconds(10);
    };

    // How a stop's SIGTERM and SIGKILL reach a child: kill(2). Tests make a child slow to die.
    using SignalSender = std::function<void(qint64 pid, int signal)>;

    BackendProcess(QString binary, QString supportDirectory, QObject *parent = nullptr);
    BackendProcess(QString binary, QString supportDirectory, Timing timing, QObject *parent = nullptr);
    // Ends every child it runs or is stopping (SIGTERM, then SIGKILL after the grace time), blocking.
    ~BackendProcess() override;

    // `VANTLE_BACKEND` when it names an executable regular file, else the program shipped with the
    // app (AppPaths::findProgram); empty when there is none. A value passed over is warned of
    // once, however often it is looked up.
    static QString locateBinary();
    // A TCP port on 127.0.0.1 that is free at this moment. Throws std::system_error (EMFILE when
    // no socket can be opened, EADDRNOTAVAIL when it cannot be bound or read back).
    static quint16 freeLoopbackPort();
    // The pid file's rule: trimmed, an optional sign and decimal digits, a 32-bit value of 2 or more.
    static std::optional<qint32> parsePid(const QByteArray &text);

    // Ends a leftover backend, stops this object's child, waits until every child it is stopping
    // has ended (so two backends never run at once), and starts a new one. Throws LaunchError or
    // std::system_error; the caller treats either as a failed start. When another start or a stop
    // is called while this one waits, this one launches nothing.
    QCoro::Task<void> start(QString deviceToken, QString openAIKey);
    // Ends the child, if any, and waits for it (bounded, see Timing).
    QCoro::Task<void> stop();
    // The same stop, blocking the calling thread for at most stopGrace + killWait however many
    // children there are: the child and those that earlier starts or stops are still waiting for
    // get SIGTERM together, and SIGKILL together once the grace is over. Removes backend.pid and
    // makes a start that is waiting launch nothing.
    void stopBlocking();

    void setSignalSender(SignalSender sender) { sendSignal_ = std::move(sender); }

    bool isRunning() const;
    // The running child's process id, 0 without one.
    qint64 pid() const;
    // The port given to the last started child; 0 before the first start.
    quint16 port() const { return port_; }
    const QString &binary() const { return binary_; }
    const QString &supportDirectory() const { return supportDirectory_; }
    QString logPath() const;
    QString previousLogPath() const;
    QString pidFilePath() const;

Q_SIGNALS:
    // The child `pid` started by this object ended by itself or was stopped. Only the current
    // child is reported: never one replaced by a newer child.
    void exited(qint64 pid, int exitCode, QProcess::ExitStatus status);
    // Right after `exited`, for a current child that ended without being asked to (not by start,
    // stop or the destructor): it crashed, was killed, or failed. For a crash `exitCode` is the
    // signal's number.
    void exitedUnexpectedly(qint64 pid, int exitCode, QProcess::ExitStatus status);

private:
    void reapOrphan();
    // Whether `pid` runs this object's program with the support folder as its working folder.
    bool isLeftoverBackend(qint64 pid) const;
    int openFreshLog();
    void writePidFile(qint64 pid);
    void endAllBlocking();
    void signalChild(QProcess &process, int signal) const;
    QCoro::Task<void> stopChild();
    // A stopped child still running after SIGKILL and the kill wait.
    void giveUp(const std::shared_ptr<QProcess> &process);
    static void leaveBehind(std::shared_ptr<QProcess> process);
    // Until each child being stopped has ended; false when this object went away meanwhile.
    QCoro::Task<bool> awaitStopping();
    bool isStopping(qint64 pid) const;

    QString binary_;
    QString supportDirectory_;
    Timing timing_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
    struct Stopping
    {
        std::shared_ptr<QProcess> process; // shared with the stop that waits for it
        qint64 pid = 0;
        // Still there after SIGKILL and the kill wait: nothing waits for it any more, but a
        // blocking stop still signals it, and it is dropped once it ends.
        bool givenUp = false;
    };
    // Children sent SIGTERM that have not ended yet.
    std::vector<Stopping> stopping_;
    SignalSender sendSignal_;
    // Set while the destructor ends the children: a stop resumed from inside it touches nothing.
    bool destroying_ = false;
    // Counts launches, so a stop that finishes late does not delete a newer child's pid file.
    quint64 generation_ = 0;
    // Counts calls of start and stop, so a start that waited for the old child to end gives way
    // to a start or stop that came meanwhile.
    quint64 requests_ = 0;
};

} // namespace nubo
