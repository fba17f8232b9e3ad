#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

struct ps_decoder_s;

// PocketSphinx behind a queued interface: lives on a worker thread, takes 16 kHz 16-bit mono audio
// and reports the best hypothesis so far. Every call carries the listening's generation; audio of
// an older generation is dropped, so a restart cancels the old recognition.
class SphinxRecognizer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    struct Model
    {
        QString acousticModel; // folder (-hmm)
        QString dictionary; // -dict
        QString languageModel; // -lm, used when there is no grammar
        QString grammar; // -jsgf, optional: a JSGF grammar instead of the open vocabulary
    };
    // The US English model of Debian's pocketsphinx-en-us.
    static Model englishModel();
    static bool isInstalled(const Model &model);

    explicit SphinxRecognizer(Model model);
    ~SphinxRecognizer() override;

public slots:
    void begin(quint64 generation);
    void feed(quint64 generation, const QByteArray &pcm);
    void end(quint64 generation);

signals:
    void hypothesis(quint64 generation, const QString &text);
    void failed(quint64 generation);

private:
    bool ensureDecoder();
    void report(quint64 generation);

    Model m_model;
    ps_decoder_s *m_decoder = nullptr;
    bool m_loadFailed = false;
    quint64 m_generation = 0;
    bool m_inUtterance = false;
    QString m_lastHypothesis;
};
