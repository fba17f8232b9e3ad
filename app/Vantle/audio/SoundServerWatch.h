#pragma once

#include <QObject>

#include <chrono>
#include <memory>

// Whether the desktop's sound server is there, watched through a PulseAudio connection of its own
// on a thread of its own: a server that goes away is reported at once, and while it is away a
// new connection is tried after `retry`, then less often (up to 8 × `retry` apart), so its
// return is reported too. A speech service that
// plays through the server may stop answering when it goes, without saying so.
class SoundServerWatch : public QObject
{
    Q_OBJECT
public:
    explicit SoundServerWatch(
        QObject *parent = nullptr, std::chrono::milliseconds retry = std::chrono::milliseconds(500));
    ~SoundServerWatch() override;

    // True while connected to the server; false until the first connection is made and on a
    // desktop without one.
    bool isUp() const { return m_up; }

signals:
    // The server was connected and went away.
    void lost();
    // Connected to the server, for the first time or after it was lost.
    void up();

private:
    struct Connection;
    void onState(bool connected);

    bool m_up = false;
    std::unique_ptr<Connection> m_connection;
};
