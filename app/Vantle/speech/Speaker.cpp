#include "speech/Speaker.h"

#include "audio/SoundServerWatch.h"
#include "speech/SpeechSynthesizer.h"

#include <QDeadlineTimer>
#include <QThread>

Speaker::Speaker(QObject *parent, const QString &engine, SpeechBounds bounds)
    : QObject(parent)
    , m_bounds(bounds)
    , m_thread(std::make_unique<QThread>())
    , m_synthesizer(std::make_unique<SpeechSynthesizer>(engine, m_latest))
{
    m_thread->setObjectName(QStringLiteral("speech"));
    m_synthesizer->moveToThread(m_thread.get());
    SpeechSynthesizer *synthesizer = m_synthesizer.get();
    connect(synthesizer, &SpeechSynthesizer::opened, this, &Speaker::onOpened);
    connect(synthesizer, &SpeechSynthesizer::started, this, &Speaker::onStarted);
    connect(synthesizer, &SpeechSynthesizer::ended, this, &Speaker::onEnded);
    connect(synthesizer, &SpeechSynthesizer::failed, this, [this] { m_usable = false; });

    for (QTimer *deadline : { &m_startDeadline, &m_lengthDeadline }) {
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, &Speaker::giveUp);
    }
    m_startDeadline.setInterval(m_bounds.startTimeout);

    m_soundServer = std::make_unique<SoundServerWatch>();
    connect(m_soundServer.get(), &SoundServerWatch::lost, this, &Speaker::onSoundServerLost);

    m_thread->start();
    post([](SpeechSynthesizer *synthesizer) { synthesizer->open(); });
}

Speaker::~Speaker()
{
    shutdown();
}

void Speaker::post(std::function<void(SpeechSynthesizer *)> call)
{
    if (m_closed)
        return;
    SpeechSynthesizer *synthesizer = m_synthesizer.get();
    QMetaObject::invokeMethod(
        synthesizer, [synthesizer, call = std::move(call)] { call(synthesizer); }, Qt::QueuedConnection);
}

void Speaker::shutdown()
{
    if (m_closed)
        return;
    stop();
    m_soundServer.reset();
    post([](SpeechSynthesizer *synthesizer) { synthesizer->close(); });
    m_closed = true;
    disconnect(m_synthesizer.get(), nullptr, this, nullptr);
    if (m_thread->wait(QDeadlineTimer(m_bounds.shutdownGrace))) {
        m_synthesizer.reset();
        m_thread.reset();
        return;
    }
    // The engine is stuck in a call that may never return: the thread and its objects stay as they
    // are, since deleting a running thread aborts and joining it would hang.
    (void)m_synthesizer.release();
    (void)m_thread.release();
}

bool Speaker::isUsable() const
{
    return m_usable;
}

bool Speaker::hearsSoundServer() const
{
    return m_soundServer && m_soundServer->isUp();
}

bool Speaker::isOpening() const
{
    return m_opening;
}

QString Speaker::engineName() const
{
    return m_engineName;
}

bool Speaker::isSpeaking() const
{
    return m_speaking;
}

void Speaker::stop()
{
    m_onFinish = nullptr;
    m_speaking = false;
    m_startDeadline.stop();
    m_lengthDeadline.stop();
    // Whatever the synthesizer reports from now on belongs to no utterance of ours.
    m_latest->store(++m_utterance);
    post([](SpeechSynthesizer *synthesizer) { synthesizer->stop(); });
}

void Speaker::speak(const QString &text, const QString &languageTag, std::function<void()> onFinish)
{
    stop();
    m_onFinish = std::move(onFinish);
    const quint64 utterance = ++m_utterance;
    m_latest->store(utterance);

    // Nothing to say still finishes, on the next turn of the event loop like a real utterance; so
    // does a reply while the sound server is still away, as a new engine would have nowhere to play.
    const bool serverAway = m_engineClosed && !hearsSoundServer();
    if (text.trimmed().isEmpty() || m_closed || serverAway) {
        QTimer::singleShot(0, this, [this, utterance] { finish(utterance); });
        return;
    }
    m_engineClosed = false; // the synthesizer opens a new engine for this utterance
    m_speaking = true;
    m_startDeadline.start();
    m_lengthDeadline.start(m_bounds.longestFor(text));
    post([utterance, text, languageTag](
             SpeechSynthesizer *synthesizer) { synthesizer->say(utterance, text, languageTag); });
}

void Speaker::onOpened(const QString &engineName, bool usable)
{
    m_engineName = engineName;
    m_opening = false;
    m_usable = usable;
}

void Speaker::onStarted(quint64 utterance)
{
    if (utterance == m_utterance)
        m_startDeadline.stop();
}

void Speaker::onEnded(quint64 utterance)
{
    finish(utterance);
}

// A speech service playing through the server may now never end the utterance, nor any other: the
// utterance ends here, and the engine goes with it.
void Speaker::onSoundServerLost()
{
    m_engineClosed = true;
    const quint64 utterance = m_utterance;
    post([](SpeechSynthesizer *synthesizer) { synthesizer->closeEngine(); });
    finish(utterance);
}

// The engine has not started the utterance in time, or is still at it far past its length.
void Speaker::giveUp()
{
    const quint64 utterance = m_utterance;
    post([](SpeechSynthesizer *synthesizer) { synthesizer->stop(); });
    finish(utterance);
}

void Speaker::finish(quint64 utterance)
{
    if (utterance != m_utterance || !m_onFinish)
        return;
    auto callback = std::move(m_onFinish);
    m_onFinish = nullptr;
    m_speaking = false;
    m_startDeadline.stop();
    m_lengthDeadline.stop();
    m_latest->store(++m_utterance); // one call per utterance
    callback();
}
