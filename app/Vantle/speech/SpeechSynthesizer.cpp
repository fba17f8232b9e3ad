#include "speech/SpeechSynthesizer.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QThread>

namespace {

QString pickEngine(const QString &wanted)
{
    if (!wanted.isEmpty())
        return wanted;
    const QStringList engines = QTextToSpeech::availableEngines();
    for (const char *name : { "speechd", "flite" }) {
        if (engines.contains(QLatin1String(name)))
            return QLatin1String(name);
    }
    return {};
}

} // namespace

SpeechSynthesizer::SpeechSynthesizer(const QString &engine, std::shared_ptr<std::atomic<quint64>> latest)
    : m_wantedEngine(engine)
    , m_latest(std::move(latest))
{ }

SpeechSynthesizer::~SpeechSynthesizer() = default;

void SpeechSynthesizer::open()
{
    if (m_tts)
        return;
    const QString engine = pickEngine(m_wantedEngine);
    m_tts = engine.isEmpty() ? std::make_unique<QTextToSpeech>() : std::make_unique<QTextToSpeech>(engine);
    connect(m_tts.get(), &QTextToSpeech::stateChanged, this,
        [this](QTextToSpeech::State state) { onStateChanged(state); });
    emit opened(engine, !broken());
}

bool SpeechSynthesizer::broken() const
{
    return m_tts->state() == QTextToSpeech::Error;
}

void SpeechSynthesizer::stop()
{
    m_utterance = 0; // whatever the engine reports from now on belongs to no utterance
    if (m_tts && (m_tts->state() == QTextToSpeech::Speaking || m_tts->state() == QTextToSpeech::Paused))
        m_tts->stop();
}

void SpeechSynthesizer::say(quint64 utterance, const QString &text, const QString &languageTag)
{
    // Calls that queued up behind a blocked engine are stale but for the newest.
    if (utterance != m_latest->load())
        return;
    // An engine in its error state stays in it: a new one may reach a service that came back.
    if (m_tts && broken())
        closeEngine();
    open();
    stop();
    if (broken()) {
        emit ended(utterance);
        return;
    }
    chooseLocale(languageTag);
    m_utterance = utterance;
    m_tts->say(text);
}

void SpeechSynthesizer::chooseLocale(const QString &languageTag)
{
    const QLocale wanted(languageTag);
    const QList<QLocale> locales = m_tts->availableLocales();
    for (const QLocale &locale : locales) {
        if (locale.language() == wanted.language() && locale.territory() == wanted.territory()) {
            m_tts->setLocale(locale);
            return;
        }
    }
    if (m_tts->locale().language() == wanted.language())
        return;
    for (const QLocale &locale : locales) {
        if (locale.language() == wanted.language()) {
            m_tts->setLocale(locale);
            return;
        }
    }
}

void SpeechSynthesizer::closeEngine()
{
    stop();
    m_tts.reset();
    m_seenSpeaking = 0;
}

void SpeechSynthesizer::close()
{
    closeEngine();
    QThread::currentThread()->quit();
}

void SpeechSynthesizer::onStateChanged(int state)
{
    if (state == QTextToSpeech::Error) {
        emit failed();
        if (m_utterance)
            emit ended(m_utterance);
        m_utterance = 0;
        return;
    }
    if (m_utterance == 0)
        return;
    if (state == QTextToSpeech::Speaking) {
        if (m_seenSpeaking != m_utterance)
            emit started(m_utterance);
        m_seenSpeaking = m_utterance;
        return;
    }
    // Having spoken it, the engine is ready again. A Ready left over from stopping an earlier
    // utterance arrives before the new one is seen speaking, so it is not taken for its end.
    if (state == QTextToSpeech::Ready && m_seenSpeaking == m_utterance) {
        emit ended(m_utterance);
        m_utterance = 0;
    }
}
