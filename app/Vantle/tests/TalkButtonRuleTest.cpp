/*
 * Checks what the talk button shows (enabled, mic glyph, help, label) for given phase, talk
 * permission, orb mode and language. The table sweep gets permission and orb mode from the phase
 * through canTalkIn and orbModeOf. The later tests pass them by hand, to reach pairings outside
 * that path and to pin literal wordings. A last test covers statusFor, checking which phases count
 * as a conversation.
 */
#include "views/rules/TalkButtonRule.h"
#include "DerivedReadings.h"
#include "text/Strings.h"
#include "views/rules/StatusRules.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
using namespace vantle::views_testing;

TEST(TalkButtonRule, EveryPhaseWithAndWithoutAClientInEveryLanguage)
{
    for (AppLanguage language : allAppLanguages) {
        const Strings &text = Strings::forLanguage(language);
        for (const TalkButtonRow &row : talkButtonTable()) {
            // A row has separate enabled values for the two client states but one glyph and one
            // pair of texts, so those must come out the same with and without a client.
            for (bool client : { true, false }) {
                const TalkButton button = talkButton(
                    row.phase, canTalkIn(row.phase.kind, client), orbModeOf(row.phase.kind), language);
                // Names the failing combination, since the loops set no trace; the phase appears
                // as its enum number.
                const std::string where = "phase " + std::to_string(int(row.phase.kind)) + " client "
                    + std::to_string(client) + " " + languageTag(language).toStdString();
                EXPECT_EQ(button.enabled, client ? row.enabledWithClient : row.enabledWithout) << where;
                EXPECT_EQ(button.showMic, row.mic) << where;
                EXPECT_EQ(button.help, row.ends ? text.endHelp : text.talkHelp) << where;
                EXPECT_EQ(button.label, row.ends ? text.endLabel : text.talkLabel) << where;
            }
        }
    }
}

TEST(TalkButtonRule, TextsAreTheLinuxWordings)
{
    // Literals are used here because the table test compares the button with Strings itself and
    // would pass whatever the wording there.
    const TalkButton english
        = talkButton(Phase::of(PhaseKind::Idle), true, OrbMode::Idle, AppLanguage::english);
    EXPECT_EQ(english.help, u"Talk to the nubo (Ctrl+Alt+Space)"_s);
    EXPECT_EQ(english.label, u"Talk to the nubo"_s);
    const TalkButton live = talkButton(Phase::of(PhaseKind::Live), true, OrbMode::Live, AppLanguage::english);
    EXPECT_EQ(live.help, u"End the conversation (Ctrl+Alt+Space)"_s);
    EXPECT_EQ(live.label, u"End the conversation"_s);
    const TalkButton spanish
        = talkButton(Phase::of(PhaseKind::Idle), true, OrbMode::Idle, AppLanguage::spanish);
    EXPECT_EQ(spanish.help, u"Hablar con el nubo (Ctrl+Alt+Espacio)"_s);
    const TalkButton portuguese
        = talkButton(Phase::of(PhaseKind::Idle), true, OrbMode::Idle, AppLanguage::portuguese);
    EXPECT_EQ(portuguese.label, u"Conversar com o nubo"_s);
}

TEST(TalkButtonRule, TheGlyphFollowsTheOrbAndThePhaseMattersOnlyWithoutTalk)
{
    // A preview state may talk while starting; a consultation in a live conversation shows the
    // thinking orb, and the glyph goes with the orb's mode, not the phase.
    EXPECT_TRUE(
        talkButton(Phase::of(PhaseKind::Starting), true, OrbMode::Booting, AppLanguage::english).enabled);
    // Idle phase with a thinking orb gives no mic, and below it a live phase with an idle orb
    // does, so each check fails if the phase picks the glyph.
    EXPECT_FALSE(
        talkButton(Phase::of(PhaseKind::Idle), true, OrbMode::Thinking, AppLanguage::english).showMic);
    EXPECT_TRUE(talkButton(Phase::of(PhaseKind::Live), false, OrbMode::Idle, AppLanguage::english).showMic);
}

TEST(Conversation, OnlyDictationAndLiveAreConversations)
{
    // The kinds are listed by hand, so a new PhaseKind is not covered until it is added here.
    for (PhaseKind kind : { PhaseKind::Failed, PhaseKind::Starting, PhaseKind::NeedsAPIKey, PhaseKind::Idle,
             PhaseKind::Listening, PhaseKind::Thinking, PhaseKind::Speaking, PhaseKind::Live })
        EXPECT_EQ(statusFor(Phase::of(kind), AppLanguage::english).inConversation,
            kind == PhaseKind::Listening || kind == PhaseKind::Live)
            << int(kind);
}
