/*
 * Checks how a phase and a language become a status word, a tone and an in-conversation flag, and
 * how a tone becomes a colour. The first test runs a table of phases through statusFor in each
 * language, and the second holds toneColour and statusWordColour against the Theme palette. The
 * tests share no state.
 */
#include "views/rules/StatusRules.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;

namespace {

// Tone and flag stand once per row, beside three words, because the language may change the word
// alone.
struct Row
{
    Phase phase;
    QString english, spanish, portuguese;
    StatusTone tone;
    bool inConversation;
};

} // namespace

TEST(StatusRules, EveryPhaseInEveryLanguage)
{
    // An accent tone does not imply a conversation: Thinking and Speaking are Accent with the flag
    // false, while Listening and Live set it.
    const Row rows[] = {
        { Phase::of(PhaseKind::Starting), u"STARTING"_s, u"INICIANDO"_s, u"INICIANDO"_s, StatusTone::Muted,
            false },
        { Phase::of(PhaseKind::NeedsAPIKey), u"NO KEY"_s, u"SIN CLAVE"_s, u"SEM CHAVE"_s, StatusTone::Warn,
            false },
        { Phase::of(PhaseKind::Idle), u"READY"_s, u"LISTO"_s, u"PRONTO"_s, StatusTone::Muted, false },
        { Phase::of(PhaseKind::Listening), u"LISTENING"_s, u"ESCUCHANDO"_s, u"OUVINDO"_s, StatusTone::Accent,
            true },
        { Phase::of(PhaseKind::Thinking), u"THINKING"_s, u"PENSANDO"_s, u"PENSANDO"_s, StatusTone::Accent,
            false },
        { Phase::of(PhaseKind::Speaking), u"SPEAKING"_s, u"HABLANDO"_s, u"FALANDO"_s, StatusTone::Accent,
            false },
        { Phase::of(PhaseKind::Live), u"LIVE"_s, u"EN VIVO"_s, u"EM CONVERSA"_s, StatusTone::Accent, true },
        { Phase::failed(u"the backend could not start"_s), u"ERROR"_s, u"ERROR"_s, u"ERRO"_s,
            StatusTone::Warn, false },
        // A failure's text never reaches the word, empty or not.
        { Phase::failed({}), u"ERROR"_s, u"ERROR"_s, u"ERRO"_s, StatusTone::Warn, false },
    };
    for (const Row &row : rows) {
        // Both failed rows trace as ERROR, so a failure there does not tell which of the two it
        // was.
        SCOPED_TRACE(row.english.toStdString());
        const std::pair<AppLanguage, QString> words[] = { { AppLanguage::english, row.english },
            { AppLanguage::spanish, row.spanish }, { AppLanguage::portuguese, row.portuguese } };
        for (const auto &[language, word] : words) {
            const Status status = statusFor(row.phase, language);
            EXPECT_EQ(status.word, word);
            EXPECT_EQ(status.tone, row.tone);
            EXPECT_EQ(status.inConversation, row.inConversation);
        }
    }
}

TEST(StatusRules, TonesBecomeThePaletteItselfAndQuietWordsAreSecondary)
{
    // The two functions differ at Muted alone: a muted tone gives textMuted, but its word is drawn
    // in textSecondary.
    EXPECT_EQ(toneColour(StatusTone::Muted), Theme::textMuted);
    EXPECT_EQ(toneColour(StatusTone::Accent), Theme::accent);
    EXPECT_EQ(toneColour(StatusTone::Warn), Theme::warn);
    EXPECT_EQ(statusWordColour(StatusTone::Muted), Theme::textSecondary);
    EXPECT_EQ(statusWordColour(StatusTone::Accent), Theme::accent);
    EXPECT_EQ(statusWordColour(StatusTone::Warn), Theme::warn);
}
