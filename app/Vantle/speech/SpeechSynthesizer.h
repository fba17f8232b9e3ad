#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTextToSpeech;

// The desktop's synthesizer on the speech thread. Every call into the engine can block (a speech
// service that takes the connection and never answers), so only this thread makes them; its
// owner talks to it with queued calls and hears back through its signals.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT
public:
    // `latest` is the owner's newest utterance: an utterance posted before it is not spoken when
    // its turn comes late.
    SpeechSynthesizer(const QString &engine, std::shared_ptr<std::atomic<quint64>> latest);
    ~SpeechSynthesizer() override;

    // Each of these runs on the speech thread.
    void open();
    void say(quint64 utterance, const QString &text, const QString &languageTag);
    void stop();
    // Closes the engine; the next utterance opens a new one.
    void closeEngine();
    // Closes the engine and ends the speech thread's event loop.
    void close();

signals:
    // The engine is open (`usable` false: it is in its error state) under the plugin `engineName`.
    void opened(const QString &engineName, bool usable);
    void started(quint64 utterance);
    // The engine spoke the utterance to its end or failed on it.
    void ended(quint64 utterance);
    void failed();

private:
    void onStateChanged(int state);
    void chooseLocale(const QString &languageTag);
    bool broken() const;

    QString m_wantedEngine;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    std::unique_ptr<QTextToSpeech> m_tts; // made and destroyed on the speech thread
    quint64 m_utterance = 0; // the utterance handed to the engine last; 0 after a stop
    quint64 m_seenSpeaking = 0; // the utterance the engine was last seen speaking
};
