/*
 * Pins what caption() shows for each phase, language, consulting flag and partial text, and when
 * it asks whether speech is sounding. A table compares it with the Strings fields in every
 * language, which proves the choice of field but not the wording. The second test therefore spells
 * some texts out. The third swaps the counting Meter for a LevelMeter on a clock moved by hand, so
 * that the caption changes with the scheduled audio.
 */
#include "views/rules/CaptionRule.h"
#include "audio/LevelMeter.h"
#include "text/Strings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;

namespace {

// Whether the nubo is speaking, counting how often it was asked.
struct Meter
{
    bool speaking = false;
    int asked = 0;
    // The callable holds a pointer to this Meter, so the Meter must outlive it, and each call is
    // counted in the object the test reads afterwards.
    std::function<bool()> callable()
    {
        return [this] {
            ++asked;
            return speaking;
        };
    }
};

using Field = QString Strings::*;

} // namespace

TEST(CaptionRule, EveryPhaseInEveryLanguage)
{
    // Many rows carry inputs that must be ignored: Idle gets consulting, "hi" and a speaking
    // meter, yet shows captionIdle. In Listening a partial of two spaces is shown as it is; an
    // empty one gives way to captionListening. In Live, consulting wins before the meter is asked.
    const struct
    {
        Phase phase;
        bool consulting;
        QString partial;
        bool speaking;
        Field field; // null: the text below
        QString literal;
        bool asksMeter;
    } rows[] = {
        { Phase::of(PhaseKind::Starting), false, {}, true, &Strings::captionStarting, {}, false },
        { Phase::of(PhaseKind::NeedsAPIKey), false, u"hi"_s, true, &Strings::captionNeedsKeys, {}, false },
        { Phase::of(PhaseKind::Idle), true, u"hi"_s, true, &Strings::captionIdle, {}, false },
        { Phase::of(PhaseKind::Listening), false, {}, true, &Strings::captionListening, {}, false },
        { Phase::of(PhaseKind::Listening), true, u"so the loop"_s, true, nullptr, u"so the loop"_s, false },
        { Phase::of(PhaseKind::Listening), false, u"  "_s, false, nullptr, u"  "_s, false },
        { Phase::of(PhaseKind::Listening), false, u"¿por qué falla?"_s, false, nullptr, u"¿por qué falla?"_s,
            false },
        { Phase::of(PhaseKind::Thinking), false, {}, true, &Strings::captionLooking, {}, false },
        { Phase::of(PhaseKind::Speaking), false, {}, false, &Strings::captionSpeaking, {}, false },
        { Phase::of(PhaseKind::Live), true, {}, true, &Strings::captionLooking, {}, false },
        { Phase::of(PhaseKind::Live), false, u"partial"_s, true, &Strings::captionSpeaking, {}, true },
        { Phase::of(PhaseKind::Live), false, {}, false, &Strings::captionGoAhead, {}, true },
        { Phase::failed(u"Could not start the nubo's backend."_s), true, u"x"_s, true, nullptr,
            u"Could not start the nubo's backend."_s, false },
        { Phase::failed({}), false, {}, false, nullptr, {}, false },
        { Phase::failed(u"<b>bold</b>\nsecond line"_s), false, {}, false, nullptr,
            u"<b>bold</b>\nsecond line"_s, false },
    };
    for (AppLanguage language : allAppLanguages) {
        const Strings &text = Strings::forLanguage(language);
        for (const auto &row : rows) {
            // A new Meter for each row starts the count at zero again.
            Meter meter { row.speaking };
            const QString shown = caption(row.phase, language, row.consulting, row.partial, meter.callable());
            // The pointer to member reads the field from this language's texts, while a literal is
            // expected unchanged in all languages.
            const QString wanted = row.field ? text.*row.field : row.literal;
            const std::string where
                = "phase " + std::to_string(int(row.phase.kind)) + " " + languageTag(language).toStdString();
            EXPECT_EQ(shown, wanted) << where;
            // Exactly one call is wanted where the meter decides, and none where the phase or the
            // consulting flag has settled the text.
            EXPECT_EQ(meter.asked, row.asksMeter ? 1 : 0) << where;
        }
    }
}

TEST(CaptionRule, EnglishTextsAreTheLinuxWordings)
{
    Meter meter;
    EXPECT_EQ(caption(Phase::of(PhaseKind::Idle), AppLanguage::english, false, {}, meter.callable()),
        u"Ctrl+Alt+Space to talk"_s);
    EXPECT_EQ(caption(Phase::of(PhaseKind::Live), AppLanguage::english, false, {}, meter.callable()),
        u"go ahead"_s);
    EXPECT_EQ(caption(Phase::of(PhaseKind::Listening), AppLanguage::portuguese, false, {}, meter.callable()),
        u"ouvindo…"_s);
    // No meter at all reads as silence.
    EXPECT_EQ(caption(Phase::of(PhaseKind::Live), AppLanguage::spanish, false, {}, {}), u"adelante"_s);
}

TEST(CaptionRule, FollowsTheRealMetersSchedule)
{
    double now = 500;
    LevelMeter meter([&] { return now; });
    auto speaking = [&] { return meter.isNuboSpeaking(); };
    const Phase live = Phase::of(PhaseKind::Live);
    EXPECT_EQ(caption(live, AppLanguage::english, false, {}, speaking), u"go ahead"_s);
    meter.scheduleOutput(QByteArray(24000, '\x10'), 24000); // 12,000 samples: half a second
    EXPECT_EQ(caption(live, AppLanguage::english, false, {}, speaking), u"speaking"_s);
    now += 0.499;
    EXPECT_EQ(caption(live, AppLanguage::english, false, {}, speaking), u"speaking"_s);
    // The clock reaches 500.5, the end of the half second queued at 500, and the end itself
    // already counts as silence.
    now += 0.001;
    EXPECT_EQ(caption(live, AppLanguage::english, false, {}, speaking), u"go ahead"_s);
}
