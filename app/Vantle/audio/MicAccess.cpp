#include "audio/MicAccess.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <QCoro/QCoroSignal>

#include <memory>

namespace vantle {

namespace {

// Set once a request has heard the microphone; the sound server's answer holds for the process.
bool g_heard = false;

// Listens on its own thread: the sound server's client can block opening a stream for as long as
// the source stays suspended, and the panel must not wait with it. Everything it hears is thrown
// away unread; it only says that something came.
class MicListener : public QObject
{
    Q_OBJECT

public:
    explicit MicListener(const QAudioDevice &device)
        : m_device(device)
    { }

    void listen()
    {
        m_source = new QAudioSource(m_device, m_device.preferredFormat(), this);
        QIODevice *input = m_source->start();
        if (!input)
            return;
        connect(input, &QIODevice::readyRead, this, [this, input] {
            if (!input->readAll().isEmpty() && !m_told) {
                m_told = true;
                emit heard();
            }
        });
    }
    // Closes the device and ends the thread, which then deletes this.
    void finish()
    {
        if (m_source) {
            m_source->stop();
            delete m_source;
            m_source = nullptr;
        }
        thread()->quit();
    }

signals:
    void heard();

private:
    QAudioDevice m_device;
    QAudioSource *m_source = nullptr;
    bool m_told = false;
};

// Brings the listener's word to the thread that asked.
class Answer : public QObject
{
    Q_OBJECT

signals:
    void heard();
};

} // namespace

MicAccess::MicAccess(std::chrono::milliseconds probeBound)
    : m_probeBound(probeBound)
{ }

MicAccess::~MicAccess() = default;

MicStatus MicAccess::status() const
{
    // The device list only: no stream is opened, so no sound server asks the user anything.
    if (QMediaDevices::audioInputs().isEmpty())
        return MicStatus::Denied;
    return g_heard ? MicStatus::Granted : MicStatus::Unknown;
}

QCoro::Task<MicStatus> MicAccess::request() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        co_return MicStatus::Denied;
    auto *thread = new QThread;
    auto *listener = new MicListener(device);
    listener->moveToThread(thread);
    const auto answer = std::make_unique<Answer>();
    QObject::connect(listener, &MicListener::heard, answer.get(), &Answer::heard, Qt::QueuedConnection);
    QObject::connect(thread, &QThread::started, listener, &MicListener::listen);
    QObject::connect(thread, &QThread::finished, listener, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    auto heard = qCoro(answer.get(), &Answer::heard, m_probeBound);
    const auto arrived = co_await std::move(heard);
    // Runs once the listener's thread is free again: at once, or when a blocked open returns.
    QMetaObject::invokeMethod(listener, &MicListener::finish, Qt::QueuedConnection);
    if (!arrived)
        co_return MicStatus::Denied;
    g_heard = true;
    co_return MicStatus::Granted;
}

MicAccess &MicAccess::system()
{
    static MicAccess access;
    return access;
}

} // namespace vantle

#include "MicAccess.moc"
