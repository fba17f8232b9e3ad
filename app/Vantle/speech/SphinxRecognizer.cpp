/*
 * Streams raw PCM into a PocketSphinx decoder and emits the best text so far whenever it changes.
 * begin() creates the decoder on first use, stores the generation and starts an utterance; feed()
 * and end() do nothing unless their generation matches and an utterance is running. Both finish in
 * report(), which compares with the last emitted text.
 */
#include "speech/SphinxRecognizer.h"

#include <QFileInfo>

#include <pocketsphinx.h>

namespace {
constexpr const char *kModelRoot = "/usr/share/pocketsphinx/model/en-us";
}

SphinxRecognizer::Model SphinxRecognizer::englishModel()
{
    const QString root = QLatin1String(kModelRoot);
    return { root + "/en-us", root + "/cmudict-en-us.dict", root + "/en-us.lm.bin", {} };
}

bool SphinxRecognizer::isInstalled(const Model &model)
{
    if (!QFileInfo(model.acousticModel).isDir() || !QFileInfo(model.dictionary).isFile())
        return false;
    // Only the file ensureDecoder() would pass on is required: with a grammar set, the language
    // model may be absent.
    return model.grammar.isEmpty() ? QFileInfo(model.languageModel).isFile()
                                   : QFileInfo(model.grammar).isFile();
}

SphinxRecognizer::SphinxRecognizer(Model model)
    : m_model(std::move(model))
{ }

SphinxRecognizer::~SphinxRecognizer()
{
    if (m_decoder) {
        if (m_inUtterance)
            ps_end_utt(m_decoder);
        ps_free(m_decoder);
    }
}

bool SphinxRecognizer::ensureDecoder()
{
    if (m_decoder)
        return true;
    // A failed load is remembered, so later begin() calls emit failed() at once without trying the
    // files again.
    if (m_loadFailed)
        return false;
    const QByteArray hmm = m_model.acousticModel.toLocal8Bit();
    const QByteArray dict = m_model.dictionary.toLocal8Bit();
    const QByteArray lm = m_model.languageModel.toLocal8Bit();
    const QByteArray jsgf = m_model.grammar.toLocal8Bit();
    // The arguments are our own file paths, never text from outside.
    cmd_ln_t *config = m_model.grammar.isEmpty()
        ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-lm",
            lm.constData(), "-logfn", "/dev/null", nullptr)
        : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-jsgf",
            jsgf.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        m_loadFailed = true;
        return false;
    }
    m_decoder = ps_init(config);
    // ps_init() retains the configuration itself, so this drops only the reference held here.
    cmd_ln_free_r(config);
    if (!m_decoder)
        m_loadFailed = true;
    return m_decoder != nullptr;
}

void SphinxRecognizer::begin(quint64 generation)
{
    m_generation = generation;
    m_lastHypothesis.clear();
    if (!ensureDecoder()) {
        emit failed(generation);
        return;
    }
    if (m_inUtterance)
        ps_end_utt(m_decoder); // the old recognition is abandoned, its result never reported
    m_inUtterance = ps_start_utt(m_decoder) == 0;
}

void SphinxRecognizer::feed(quint64 generation, const QByteArray &pcm)
{
    if (generation != m_generation || !m_inUtterance || pcm.size() < 2)
        return;
    // The length counts 16-bit samples, not bytes: 640 bytes are passed as 320.
    ps_process_raw(
        m_decoder, reinterpret_cast<const int16 *>(pcm.constData()), size_t(pcm.size()) / 2, FALSE, FALSE);
    report(generation);
}

void SphinxRecognizer::end(quint64 generation)
{
    if (generation != m_generation || !m_inUtterance)
        return;
    // Ending the utterance completes the search, which can still change the text, hence one more
    // report.
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    report(generation);
}

void SphinxRecognizer::report(quint64 generation)
{
    int32 score = 0;
    const char *text = ps_get_hyp(m_decoder, &score);
    const QString best = text ? QString::fromUtf8(text) : QString();
    // begin() clears the last text, so silence before the first word emits nothing.
    if (best == m_lastHypothesis)
        return;
    m_lastHypothesis = best;
    emit hypothesis(generation, best);
}
