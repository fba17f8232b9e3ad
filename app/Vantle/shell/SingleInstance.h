#pragma once
// One app per user. The first instance holds vantle.lock in the support folder and listens on a
// user-only socket in the runtime folder; a second one finds the lock held, asks the first over
// that socket to show its panel, and ends. A lock whose holder died is taken over.

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kLockName = "vantle.lock";
    static constexpr const char *kSocketName = "vantle.sock";
    static constexpr const char *kShowMessage = "show\n";
    static constexpr const char *kAnswer = "ok\n";
    static constexpr const char *kAlreadyRunning = "Vantle is already running.";
    static constexpr const char *kNoAnswer = "Vantle is already running but did not answer.";

    struct Options
    {
        QString supportDirectory; // empty: the app's support folder
        QString runtimeDirectory; // empty: $XDG_RUNTIME_DIR (Qt's runtime location)
        std::chrono::milliseconds answerTimeout { 2000 }; // the second instance's wait
        std::chrono::milliseconds messageTimeout { 1000 }; // how long a peer may take to say "show"
    };

    enum class Claim {
        first, // the lock is ours; the socket listens
        alreadyRunning, // a live instance holds the lock
        unavailable, // no lock could be made (logged): run anyway, alone
    };

    SingleInstance();
    explicit SingleInstance(Options options, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // From a second instance: sends the show message and waits for the first one's answer.
    bool askToShow();

    QString socketPath() const;

signals:
    // A peer of this user sent exactly the show message in time.
    void showRequested();

private:
    void accept();

    Options m_options;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
