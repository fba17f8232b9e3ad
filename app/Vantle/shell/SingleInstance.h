#pragma once
// One app per user. The first instance holds an advisory lock on vantle.lock in the support folder
// and listens on a user-only socket in the runtime folder; a second one finds the lock held, asks
// the first over that socket to show its panel, and ends. Only a running process holds the lock, so
// whatever a dead holder left in the file (nothing, after a power cut) never keeps a start out.

#include "shell/QuitBound.h"

#include <NuboCore/UniqueDescriptor.h>

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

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
        // Where an empty runtimeDirectory looks, empty when there is none. Empty: Qt's runtime location.
        std::function<QString()> runtimeLocation;
        std::chrono::milliseconds answerTimeout { 2000 }; // one ask's wait for the first one's answer
        std::chrono::milliseconds messageTimeout { 1000 }; // how long a peer may take to say "show"
        // How long a second start keeps asking while the lock stays held by a first one that
        // listens but does not answer.
        std::chrono::milliseconds lockWait { 15000 };
        // While the holder listens no more (it is quitting), the wait lasts at least this long
        // from the moment its socket was found closed: the whole of a quit.
        std::chrono::milliseconds quittingWait { QuitBound::total() };
        // How often a waiting start tries the lock.
        std::chrono::milliseconds retryInterval { 100 };
        // Once readable, every wait of a second start ends at once (the signal pipe); -1: none.
        int interruptDescriptor = -1;
    };

    enum class Claim {
        first, // the lock is ours; the socket listens
        alreadyRunning, // a live instance holds the lock
        unavailable, // no lock could be made (logged): run anyway, alone
    };

    enum class Answer {
        shown, // the first one said it shows its panel
        none, // nobody listens, or nobody answered in time
        interrupted, // the interrupt descriptor became readable
    };

    enum class Outcome {
        shown, // the first one answered
        claimed, // the lock came free and is ours now: start as the first
        interrupted,
        noAnswer, // the wait (lockWait, or quittingWait for a quitting holder) passed with neither
    };

    SingleInstance();
    explicit SingleInstance(Options options, QObject *parent = nullptr);
    ~SingleInstance() override; // gives the lock back

    // Tries the lock without waiting; after alreadyRunning it may be called again.
    Claim claim();

    // From a second instance: sends the show message and waits for the first one's answer.
    Answer askToShow();

    // After claim() gave alreadyRunning: asks to show again and again, trying the lock between
    // asks, until an answer, the lock, an interruption or the end of the wait.
    Outcome waitForFirst();

    // A quitting instance: its socket closes, so a new start waits for the lock instead of asking
    // a panel that is going away. The lock stays held until this object goes.
    void stopListening();

    QString socketPath() const; // empty without a runtime folder
    QString lockPath() const;

signals:
    // A peer of this user sent exactly the show message in time.
    void showRequested();

private:
    // Opens (or makes) the lock file, without locking it; false, logged, when it cannot be.
    bool openLock();
    struct Asked
    {
        Answer answer;
        bool closed; // nothing listens at the socket: its holder is quitting
    };
    Asked askWithin(std::chrono::milliseconds limit);
    // False when interrupted before `limit` passed.
    bool pause(std::chrono::milliseconds limit) const;
    void listen();
    void accept();

    Options m_options;
    nubo::UniqueDescriptor m_lock; // the open vantle.lock
    QLocalServer m_server;
};
