#pragma once

#include "speech/SpeechBounds.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class SoundServerWatch;
class SpeechSynthesizer;

// Reads the nubo's replies aloud with the desktop's speech synthesizer (the fallback when live
// voice is not available). The synthesizer runs on a thread of its own and this side never waits
// for it, so a speech service that hangs cannot hold the panel. Each `speak` replaces whatever is
// being spoken; only the latest utterance's callback can fire, once, when it has been spoken to
// its end, the engine failed on it, the sound server went away, or `bounds` gave up on it. An
// engine that failed, or whose sound server went away, is replaced by a new one at the next
// utterance (once the server is back), so speech returns with the service.
class Speaker : public QObject
{
    Q_OBJECT
public:
    // `engine` names a QTextToSpeech plugin; empty picks speechd, then flite, then Qt's default.
    explicit Speaker(QObject *parent = nullptr, const QString &engine = {}, SpeechBounds bounds = {});
    ~Speaker() override;

    void speak(const QString &text, const QString &languageTag, std::function<void()> onFinish);
    // Drops the callback without calling it and cuts the speech off.
    void stop();
    // Stops, then gives the speech thread `bounds.shutdownGrace` to close the engine; a thread
    // still busy after it is left behind. Nothing speaks afterwards.
    void shutdown();

    bool isSpeaking() const;
    // False once the engine opened last reported its error state; the next utterance opens another.
    bool isUsable() const;
    // Whether the sound server is there as far as the speaker knows.
    bool hearsSoundServer() const;
    // True until the speech thread has reported the engine open.
    bool isOpening() const;

    // The engine in use, for diagnostics; empty until it is open.
    QString engineName() const;

private:
    void onOpened(const QString &engineName, bool usable);
    void onStarted(quint64 utterance);
    void onEnded(quint64 utterance);
    void finish(quint64 utterance);
    void giveUp();
    void onSoundServerLost();
    void post(std::function<void(SpeechSynthesizer *)> call);

    SpeechBounds m_bounds;
    // The newest utterance, shared with the speech thread.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    std::unique_ptr<QThread> m_thread; // never parented: a running QThread must not be deleted
    std::unique_ptr<SpeechSynthesizer> m_synthesizer; // lives on m_thread
    std::unique_ptr<SoundServerWatch> m_soundServer;
    QTimer m_startDeadline;
    QTimer m_lengthDeadline;
    QString m_engineName;
    bool m_opening = true;
    bool m_usable = true;
    bool m_speaking = false;
    bool m_closed = false;
    // The engine was closed when the sound server went away; the next utterance opens a new one.
    bool m_engineClosed = false;
    std::function<void()> m_onFinish;
    quint64 m_utterance = 0; // the latest utterance handed to the synthesizer
};
