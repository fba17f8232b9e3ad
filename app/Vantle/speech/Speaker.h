#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTextToSpeech;

// Reads the nubo's replies aloud with the desktop's speech synthesizer (the fallback when live
// voice is not available). Each `speak` replaces whatever is being spoken; only the latest
// utterance's callback can fire, once, when it has been spoken to its end.
class Speaker : public QObject
{
    Q_OBJECT
public:
    // `engine` names a QTextToSpeech plugin; empty picks speechd, then flite, then Qt's default.
    explicit Speaker(QObject *parent = nullptr, const QString &engine = {});
    ~Speaker() override;

    void speak(const QString &text, const QString &languageTag, std::function<void()> onFinish);
    // Drops the callback without calling it and cuts the speech off at once.
    void stop();
    bool isSpeaking() const;
    // False when the synthesizer is in its error state (then every utterance finishes at once).
    bool isUsable() const;

    // The engine in use, for diagnostics.
    QString engineName() const;

private:
    void onStateChanged(int state);
    void finish(quint64 utterance);

    QTextToSpeech *m_tts = nullptr;
    QString m_engineName;
    std::function<void()> m_onFinish;
    quint64 m_utterance = 0; // the latest utterance handed to the synthesizer
    quint64 m_seenSpeaking = 0; // the utterance the synthesizer was last seen speaking
};
