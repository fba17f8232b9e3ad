#include "shell/SignalPipe.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace SignalPipe {

namespace {

// A closed terminal is an orderly stop too, not the default's abrupt end.
constexpr int kStopSignals[] = { SIGTERM, SIGINT, SIGHUP };

int pipeEnds[2] = { -1, -1 };

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal the loop has not read: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

bool setUp()
{
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return std::all_of(std::begin(kStopSignals), std::end(kStopSignals),
        [&](int number) { return ::sigaction(number, &action, nullptr) == 0; });
}

} // namespace

bool install()
{
    static const bool installed = setUp();
    return installed;
}

int readDescriptor()
{
    return pipeEnds[0];
}

Notifier::Notifier(QObject *parent)
    : QObject(parent)
{
    if (pipeEnds[0] < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &Notifier::drain);
}

void Notifier::drain()
{
    unsigned char bytes[64];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            emit received(bytes[i]);
    }
}

} // namespace SignalPipe
