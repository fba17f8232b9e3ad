#include "speech/Speaker.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QTimer>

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

Speaker::Speaker(QObject *parent, const QString &engine)
    : QObject(parent)
    , m_engineName(pickEngine(engine))
{
    m_tts = m_engineName.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(m_engineName, this);
    connect(m_tts, &QTextToSpeech::stateChanged, this,
        [this](QTextToSpeech::State state) { onStateChanged(state); });
}

Speaker::~Speaker()
{
    m_onFinish = nullptr;
    if (m_tts)
        m_tts->stop();
}

bool Speaker::isUsable() const
{
    return m_tts->state() != QTextToSpeech::Error;
}

QString Speaker::engineName() const
{
    return m_engineName;
}

bool Speaker::isSpeaking() const
{
    return m_tts->state() == QTextToSpeech::Speaking;
}

void Speaker::stop()
{
    m_onFinish = nullptr;
    ++m_utterance; // whatever the synthesizer reports from now on belongs to no utterance of ours
    if (m_tts->state() == QTextToSpeech::Speaking || m_tts->state() == QTextToSpeech::Paused)
        m_tts->stop();
}

void Speaker::speak(const QString &text, const QString &languageTag, std::function<void()> onFinish)
{
    stop();
    m_onFinish = std::move(onFinish);
    const quint64 utterance = ++m_utterance;

    const QLocale wanted(languageTag);
    const QList<QLocale> locales = m_tts->availableLocales();
    for (const QLocale &locale : locales) {
        if (locale.language() == wanted.language() && locale.territory() == wanted.territory()) {
            m_tts->setLocale(locale);
            break;
        }
    }
    if (m_tts->locale().language() != wanted.language()) {
        for (const QLocale &locale : locales) {
            if (locale.language() == wanted.language()) {
                m_tts->setLocale(locale);
                break;
            }
        }
    }

    // Nothing to say still finishes, on the next turn of the event loop like a real utterance.
    if (text.trimmed().isEmpty() || m_tts->state() == QTextToSpeech::Error) {
        QTimer::singleShot(0, this, [this, utterance] { finish(utterance); });
        return;
    }
    m_tts->say(text);
}

void Speaker::onStateChanged(int state)
{
    if (state == QTextToSpeech::Speaking) {
        m_seenSpeaking = m_utterance;
        return;
    }
    // An utterance has finished when the synthesizer, having spoken it, is ready again (or failed,
    // which must not leave the caller waiting for ever). A Ready left over from stopping an earlier
    // utterance arrives before the new one is seen speaking, so it is not taken for its end.
    if (state == QTextToSpeech::Error || (state == QTextToSpeech::Ready && m_seenSpeaking == m_utterance))
        finish(m_utterance);
}

void Speaker::finish(quint64 utterance)
{
    if (utterance != m_utterance || !m_onFinish)
        return;
    auto callback = std::move(m_onFinish);
    m_onFinish = nullptr;
    ++m_utterance; // one call per utterance
    callback();
}
