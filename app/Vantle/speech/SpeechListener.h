#pragma once

#include "speech/MicrophoneAccess.h"
#include "speech/SphinxRecognizer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>
#include <memory>

class QAudioSource;
class QIODevice;
class Resampler;

// On-device speech recognition for the fallback path: its own microphone input (no echo
// cancellation), PocketSphinx on a worker thread, partial results published on the main thread.
// US English only; other languages are unavailable.
class SpeechListener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString partial READ partial NOTIFY partialChanged)
public:
    struct Options
    {
        SphinxRecognizer::Model model = SphinxRecognizer::englishModel();
        MicrophoneAccess::Check microphone = MicrophoneAccess::granted;
        // How long `stop` waits for the recognizer's last result.
        std::chrono::milliseconds finalWait { 500 };
        QAudioDevice device; // null: the default input
    };

    explicit SpeechListener(QObject *parent = nullptr);
    SpeechListener(Options options, QObject *parent = nullptr);
    ~SpeechListener() override;

    // Throws SpeechFallbackError, or AudioIO::Failure when the microphone does not open. A start
    // cancels a recognition still listening, never one whose stop is collecting its final text.
    QCoro::Task<void> start(QString languageTag);
    // Ends the listening and gives the recognised text of that listening, trimmed; empty when
    // nothing was heard. Throws SpeechFallbackError (unavailable) when the recognizer's model
    // failed to load for it.
    QCoro::Task<QString> stop();
    static QCoro::Task<bool> requestPermissions(MicrophoneAccess::Check microphone);

    QString partial() const { return m_partial; }
    bool isListening() const { return m_source != nullptr; }

signals:
    void partialChanged();

private:
    void readAudio();
    void closeAudio();
    void setPartial(const QString &text);

    Options m_options;
    QThread m_worker;
    SphinxRecognizer *m_recognizer = nullptr; // lives on m_worker
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_input;
    QAudioFormat m_format;
    std::unique_ptr<Resampler> m_resampler; // when the device does not give 16 kHz
    quint64 m_generation = 0;
    QString m_partial;
    // The text of each recognition whose stop is waiting for its final result.
    std::map<quint64, QString> m_finishing;
    // The model did not load: for this listening, and for good (the recognizer does not retry).
    std::optional<quint64> m_failedGeneration;
    bool m_modelFailed = false;
};
