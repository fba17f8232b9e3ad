#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal that started the app closed) reach the main loop as
// events: the handler only writes the signal's number into a pipe (the one thing a handler may
// safely do), and a socket notifier on the main thread reads it. Install before the application
// object, so no signal is lost between the two.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace SignalPipe {

// Makes the non-blocking, close-on-exec pipe and sets the handlers for SIGTERM, SIGINT and
// SIGHUP. Once per process; later calls return what the first one did.
bool install();

// The pipe's read end (-1 before install()): readable once a signal was caught. For waits that
// run outside the event loop; reading it is the Notifier's job.
int readDescriptor();

// Emits one `received` per signal caught since install(), on the thread it lives on.
class Notifier : public QObject
{
    Q_OBJECT
public:
    explicit Notifier(QObject *parent = nullptr);

signals:
    void received(int signalNumber);

private:
    void drain();
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace SignalPipe
