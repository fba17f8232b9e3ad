// test-label: qt
#include "FakeAppState.h"
#include "DerivedReadings.h"
#include "ViewHarness.h"
#include "audio/LevelMeter.h"
#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/orb/OrbCadence.h"
#include "views/orb/OrbItem.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
using namespace vantle::views_testing;

namespace {

// Drives a fake app state through phases, languages, levels and meter playback, and checks what
// the loaded view shows, draws and reports back. The HeroView tests share one fixture: load()
// builds the view and fills the item pointers, so it must run before any of them is used. After a
// change to the state a test calls settle(), or polls with waitFor(), before it reads the items.
// Pictures are compared or searched for ink, which relies on the fixture holding the orb still.
// The last test hosts an Orb in a small scene of its own, because it needs both motion settings.
constexpr QSize kPanel(360, 260);

// The fake in `phase` as the real state would show it.
void enter(FakeAppState &state, const Phase &phase, bool client)
{
    // Phase, permission to talk and orb mode are separate settings of the fake. They are set
    // together here because the tests read the button, the glyph and the orb after one call and
    // expect them to agree.
    state.setPhase(phase);
    state.setCanTalk(canTalkIn(phase.kind, client));
    state.setOrbMode(orbModeOf(phase.kind));
}

// VANTLE_REDUCE_MOTION for the engines made while it lives.
class ReduceMotion
{
public:
    // The variable has to be set before the engine is made, so declare this object ahead of the
    // harness.
    explicit ReduceMotion(bool reduce) { qputenv("VANTLE_REDUCE_MOTION", reduce ? "1" : "0"); }
    // The variable is removed, not put back to an earlier value, so these objects must not be
    // nested: the inner one's end would also end the outer one's setting.
    ~ReduceMotion() { qunsetenv("VANTLE_REDUCE_MOTION"); }
};

// The columns of `band` where something other than the window's colour is drawn.
std::optional<std::pair<int, int>> inkColumns(const QImage &image, const QRect &band)
{
    // -1 means no ink found yet. The scan runs from left to right, so the first hit fixes the left
    // edge and each later one moves the right edge; ink in columns 30 to 41 gives { 30, 41 }, both
    // ends included.
    int left = -1, right = -1;
    for (int x = band.left(); x <= band.right(); ++x) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            // A difference of 16 or less still counts as background, and one inked pixel is enough
            // to settle a column.
            if (distance(image.pixelColor(x, y), Theme::base) > 16) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    if (left < 0)
        return std::nullopt;
    return std::pair { left, right };
}

// The order of the members matters. The motion setting comes first, so it is in place before the
// harness exists and is dropped only after the harness has gone.
class HeroView : public ::testing::Test
{
protected:
    // A still orb, so two frames of one phase are the same picture.
    ReduceMotion still_ { true };
    // Declared before harness_ and so destroyed after it: the view is handed a bare pointer to
    // this object.
    FakeAppState state_;

    // Items go into members and are not returned, because the ASSERT macros work only in a
    // function that returns void.
    void load(QSize size = kPanel)
    {
        root_ = harness_.load(u"Hero"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state_) } }, size);
        ASSERT_NE(root_, nullptr);
        button_ = harness_.find(u"talkButton"_s);
        wrapper_ = harness_.find(u"orbButton"_s);
        glyph_ = harness_.find(u"micGlyph"_s);
        caption_ = harness_.find(u"caption"_s);
        // The cast gives null for an item of another type, which the check below then reports like
        // a missing one.
        orb_ = qobject_cast<OrbItem *>(harness_.find(u"orbItem"_s));
        ASSERT_TRUE(button_ && wrapper_ && glyph_ && caption_ && orb_);
    }

    ViewHarness harness_;
    QQuickItem *root_ = nullptr;
    QQuickItem *button_ = nullptr;
    QQuickItem *wrapper_ = nullptr;
    QQuickItem *glyph_ = nullptr;
    QQuickItem *caption_ = nullptr;
    OrbItem *orb_ = nullptr;
};

} // namespace

TEST_F(HeroView, EveryPhaseWithAndWithoutAClientInEveryLanguage)
{
    load();
    for (AppLanguage language : allAppLanguages) {
        state_.setLanguage(language);
        const Strings &text = Strings::forLanguage(language);
        for (const TalkButtonRow &row : talkButtonTable()) {
            // The client may change only whether the button is enabled; glyph, help, label and orb
            // mode are expected to be the same with and without one.
            for (bool client : { true, false }) {
                enter(state_, row.phase, client);
                harness_.settle();
                const std::string where = "phase " + std::to_string(int(row.phase.kind)) + " client "
                    + std::to_string(client) + " " + languageTag(language).toStdString();
                EXPECT_EQ(button_->isEnabled(), client ? row.enabledWithClient : row.enabledWithout) << where;
                EXPECT_EQ(glyph_->isVisible(), row.mic) << where;
                // One flag picks both texts: a row that ends the conversation takes endHelp and
                // endLabel, any other talkHelp and talkLabel.
                EXPECT_EQ(wrapper_->property("text").toString(), row.ends ? text.endHelp : text.talkHelp) << where;
                EXPECT_EQ(ViewHarness::accessibleName(button_), row.ends ? text.endLabel : text.talkLabel) << where;
                EXPECT_EQ(orb_->mode(), orbModeOf(row.phase.kind)) << where;
            }
        }
    }

    // The tables' own wording, as a learner reads it.
    const struct
    {
        AppLanguage language;
        PhaseKind phase;
        QString help;
        QString label;
    } worded[] = {
        { AppLanguage::english, PhaseKind::Idle, u"Talk to the nubo (Ctrl+Alt+Space)"_s, u"Talk to the nubo"_s },
        { AppLanguage::english, PhaseKind::Listening, u"End the conversation (Ctrl+Alt+Space)"_s,
            u"End the conversation"_s },
        { AppLanguage::spanish, PhaseKind::Idle, u"Hablar con el nubo (Ctrl+Alt+Espacio)"_s, u"Hablar con el nubo"_s },
        { AppLanguage::portuguese, PhaseKind::Live, u"Encerrar a conversa (Ctrl+Alt+Espaço)"_s,
            u"Encerrar a conversa"_s },
        { AppLanguage::portuguese, PhaseKind::Idle, u"Conversar com o nubo (Ctrl+Alt+Espaço)"_s, u"Conversar com o nubo"_s },
    };
    // The loop above takes its expected texts from Strings, so it would not notice a changed
    // wording. These literals do.
    for (const auto &row : worded) {
        state_.setLanguage(row.language);
        enter(state_, Phase::of(row.phase), true);
        harness_.settle();
        EXPECT_EQ(wrapper_->property("text").toString(), row.help);
        EXPECT_EQ(ViewHarness::accessibleName(button_), row.label);
    }
}

TEST_F(HeroView, TheOrbSitsCentredAboveTheCaptionWithTheMicrophoneOverIt)
{
    load();
    const QRectF button = button_->mapRectToItem(root_, QRectF(0, 0, button_->width(), button_->height()));
    // In the 360 px wide panel the left edge is (360 - 136) / 2 = 112, so the button covers 112 to
    // 248 across and 2 to 138 down.
    EXPECT_EQ(button, QRectF((kPanel.width() - 136) / 2.0, 2, 136, 136));
    EXPECT_EQ(orb_->mapRectToItem(root_, QRectF(0, 0, orb_->width(), orb_->height())), button);
    EXPECT_EQ(glyph_->property("size").toReal(), 17);
    EXPECT_EQ(glyph_->property("name").toString(), u"mic.fill"_s);
    // Compared as rgba() values, since two QColor objects of one colour are unequal when their
    // colour specs differ.
    EXPECT_EQ(glyph_->property("color").value<QColor>().rgba(), Theme::base.rgba());
    EXPECT_DOUBLE_EQ(glyph_->opacity(), 0.85);
    // Centred to the whole pixel.
    const QPointF glyphCentre = glyph_->mapToItem(root_, QPointF(glyph_->width() / 2, glyph_->height() / 2));
    // The button's centre is at (180, 70); one pixel of slack allows for the rounding.
    EXPECT_NEAR(glyphCentre.x(), button.center().x(), 1);
    EXPECT_NEAR(glyphCentre.y(), button.center().y(), 1);
    EXPECT_EQ(caption_->mapToItem(root_, QPointF(0, 0)).y(), 2 + 136 + 6);
    // The view's height follows the caption's: with a caption 30 px high it is 2 + 136 + 6 + 30 +
    // 8 = 182.
    EXPECT_EQ(root_->height(), 2 + 136 + 6 + caption_->height() + 8);
}

TEST_F(HeroView, DisabledLooksTheSameAsEnabled)
{
    load();
    enter(state_, Phase::of(PhaseKind::Idle), true);
    harness_.settle();
    ASSERT_TRUE(button_->isEnabled());
    const QImage enabled = harness_.grab();
    // The phase stays Idle and only the client goes, so being enabled is what differs between the
    // two pictures.
    enter(state_, Phase::of(PhaseKind::Idle), false);
    harness_.settle();
    ASSERT_FALSE(button_->isEnabled());
    const QImage disabled = harness_.grab();
    const QRect square = button_->mapRectToScene(QRectF(0, 0, 136, 136)).toAlignedRect();
    // Every pixel has to match, which a moving orb would not allow. Only the button's square is
    // cut out, so the caption has no say.
    EXPECT_EQ(enabled.copy(square), disabled.copy(square));
}

TEST_F(HeroView, OnlyTheOrbsCircleTakesAPress)
{
    load();
    enter(state_, Phase::of(PhaseKind::Idle), true);
    harness_.settle();
    // Both points lie in the button's square but outside its circle: (4, 4) is 64 px from the
    // centre each way, about 90.5 px in all, against a radius of 68. The point (132, 132) mirrors
    // it.
    harness_.click(harness_.toScene(button_, QPointF(4, 4)));
    harness_.click(harness_.toScene(button_, QPointF(132, 132)));
    harness_.settle();
    EXPECT_TRUE(state_.calls.isEmpty());

    harness_.click(button_);
    harness_.settle();
    ASSERT_EQ(state_.calls.size(), 1);
    EXPECT_EQ(state_.calls[0], (FakeAppState::Call { u"toggleListening"_s, {} }));
    // Every press starts its own toggle; the state decides what a second one means.
    harness_.click(button_);
    harness_.settle();
    EXPECT_EQ(state_.calls.size(), 2);

    // Disabled while starting; pressable while dictating, where it ends the dictation.
    state_.calls.clear();
    enter(state_, Phase::of(PhaseKind::Starting), true);
    harness_.settle();
    harness_.click(button_);
    harness_.settle();
    EXPECT_TRUE(state_.calls.isEmpty());
    enter(state_, Phase::of(PhaseKind::Listening), true);
    harness_.settle();
    harness_.click(button_);
    harness_.settle();
    EXPECT_EQ(state_.calls.size(), 1);
}

TEST_F(HeroView, TheDisabledOrbShowsItsHelp)
{
    load();
    enter(state_, Phase::of(PhaseKind::NeedsAPIKey), true);
    harness_.settle();
    ASSERT_FALSE(button_->isEnabled());
    // The pointer starts outside the button, whose left edge is at 112, so the next move enters
    // it.
    harness_.hover(QPointF(4, 4));
    harness_.hover(harness_.sceneCentre(button_));
    EXPECT_TRUE(waitFor([&] { return wrapper_->property("shown").toBool(); }));
    harness_.grab();
    bool tipShown = false;
    for (QObject *object : objectsUnder(harness_.window())) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item != caption_ && item->isVisible()
            && object->property("text").toString() == u"Talk to the nubo (Ctrl+Alt+Space)"_s)
            tipShown = true;
    }
    EXPECT_TRUE(tipShown);
}

TEST_F(HeroView, AssistiveTechnologyHearsTheButtonNotTheOrb)
{
    load();
    bool sawButton = false, sawOrb = false;
    for (const AccessibleNode &node : accessibleTree(harness_.window())) {
        if (node.object == button_)
            sawButton = node.role == QAccessible::Button && node.name == u"Talk to the nubo"_s;
        // One sighting anywhere in the tree is enough to fail. The orb's parent and the glyph are
        // looked for too, since each would be announced as a further element beside the button.
        sawOrb = sawOrb || node.object == orb_ || node.object == orb_->parentItem() || node.object == glyph_;
    }
    EXPECT_TRUE(sawButton);
    EXPECT_FALSE(sawOrb);
}

TEST_F(HeroView, TheCaptionKeepsToTwoCentredLinesInsideItsInsets)
{
    load();
    const qreal inset = caption_->mapToItem(root_, QPointF(0, 0)).x();
    EXPECT_EQ(inset, 20);
    // With an inset of 20 on either side the text column is 320 px wide, from 20 to 340.
    EXPECT_EQ(caption_->width(), kPanel.width() - 40);
    EXPECT_EQ(caption_->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    EXPECT_EQ(caption_->property("verticalAlignment").toInt(), int(Qt::AlignTop));
    EXPECT_EQ(caption_->property("color").value<QColor>().rgba(), Theme::textSecondary.rgba());
    EXPECT_EQ(caption_->property("font").value<QFont>(), Theme::font(12.5));
    const qreal lineHeight = QFontMetricsF(Theme::font(12.5)).height();

    // An empty line still stands 30 px high.
    enter(state_, Phase::failed(QString()), true);
    harness_.settle();
    EXPECT_EQ(caption_->property("text").toString(), QString());
    EXPECT_EQ(caption_->height(), 30);
    EXPECT_EQ(root_->height(), 2 + 136 + 6 + 30 + 8);

    // A short line is centred in the column.
    enter(state_, Phase::of(PhaseKind::Live), true);
    harness_.settle();
    ASSERT_EQ(caption_->property("text").toString(), u"go ahead"_s);
    // The caption's rectangle widened by 20 px on both sides: the band spans the whole panel, so
    // ink in the insets is found too.
    const QRect band = caption_->mapRectToScene(QRectF(-20, 0, kPanel.width(), caption_->height())).toAlignedRect();
    const auto shortInk = inkColumns(harness_.grab(), band);
    ASSERT_TRUE(shortInk);
    // The middle of the ink is measured, not the item, because the item is as wide as the column
    // whatever its text's alignment.
    EXPECT_NEAR((shortInk->first + shortInk->second) / 2.0, kPanel.width() / 2.0, 2);

    // What the learner says, a failure's lines and markup: two lines at most, cut at the end,
    // never reaching into the insets, shown as written.
    const QString words = u"word "_s.repeated(2000);
    // Three ways to overflow: one long run of 10,000 characters, markup that has to stay plain
    // characters, and three hard line breaks.
    const QString rows[] = { words, u"<b>bold</b> &amp; <a href=\"x\">link</a> "_s.repeated(40),
        u"first line\nsecond line\nthird line"_s };
    for (const QString &said : rows) {
        if (said.contains(u'\n')) {
            // Only the phase is set here; permission and orb mode keep their last values, as the
            // checks below read the caption alone.
            state_.setPhase(Phase::failed(said));
        } else {
            enter(state_, Phase::of(PhaseKind::Listening), true);
            state_.setPartialText(said);
        }
        harness_.settle();
        SCOPED_TRACE(said.left(40).toStdString());
        EXPECT_EQ(caption_->property("text").toString(), said);
        EXPECT_EQ(caption_->property("lineCount").toInt(), 2);
        EXPECT_TRUE(caption_->property("truncated").toBool());
        // Each line may be rounded up to a whole pixel: a line height of 15.2 would allow 2 * 16 =
        // 32.
        EXPECT_LE(caption_->height(), 2 * std::ceil(lineHeight));
        const auto ink = inkColumns(harness_.grab(), band);
        ASSERT_TRUE(ink);
        EXPECT_GE(ink->first, 20);
        // Columns count from 0 and the last one is included, so the text may reach column 339 and
        // the right inset starts at 340.
        EXPECT_LE(ink->second, kPanel.width() - 21);
    }
}

TEST_F(HeroView, TheLiveCaptionFollowsTheMetersPlaybackWithinATick)
{
    // The meter reads this variable as its clock, in seconds. Playback therefore moves only when
    // the test adds to it, however long the real waits take.
    double now = 1000;
    LevelMeter meter([&now] { return now; });
    state_.useMeter(&meter);
    enter(state_, Phase::of(PhaseKind::Live), true);
    load();
    EXPECT_EQ(caption_->property("text").toString(), u"go ahead"_s);

    // Half a second of the nubo's voice: 12,000 samples at 24 kHz. The meter tells no one.
    meter.scheduleOutput(QByteArray(24000, '\x10'), 24000);
    EXPECT_TRUE(waitFor([&] { return caption_->property("text").toString() == u"speaking"_s; }, 300));
    now += 0.49;
    // The clock stands at 0.49 s of 0.5 s. The real wait gives the view time to tick, so a caption
    // that changed too early would be seen.
    QTest::qWait(300);
    EXPECT_EQ(caption_->property("text").toString(), u"speaking"_s);
    // Now 0.51 s have passed on the meter's clock, just beyond the end of the voice.
    now += 0.02;
    EXPECT_TRUE(waitFor([&] { return caption_->property("text").toString() == u"go ahead"_s; }, 300));

    // A consultation wins over the voice, and the view no longer ticks once the conversation ends.
    meter.scheduleOutput(QByteArray(24000, '\x10'), 24000);
    state_.setConsulting(true);
    harness_.settle();
    EXPECT_EQ(caption_->property("text").toString(), u"looking at your code…"_s);
    state_.setConsulting(false);
    enter(state_, Phase::of(PhaseKind::Idle), true);
    harness_.settle();
    EXPECT_EQ(caption_->property("text").toString(), u"Ctrl+Alt+Space to talk"_s);
    // The meter is a local and goes at the end of this test, while state_ lives on in the fixture;
    // the pointer must be taken back first.
    state_.useMeter(nullptr);
}

TEST(OrbView, TicksExactlyWhileAnimatedAndDrawsFromTheStatesLevels)
{
    for (bool reduce : { false, true }) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        // Made before the harness, whose engine has to find the variable set.
        ReduceMotion motion(reduce);
        FakeAppState state;
        state.setLevels({ 0.4f, 0.0f });
        ViewHarness harness;
        // The aliases pass state and mode through to the orb, so the test can set both on the
        // root.
        QQuickItem *root = harness.loadSource(R"(
            import QtQuick
            import Vantle
            Item {
                property alias state: orb.state
                property alias mode: orb.mode
                Orb { id: orb; objectName: "orb"; anchors.fill: parent }
            })",
            { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(200, 120));
        ASSERT_NE(root, nullptr);
        auto *item = qobject_cast<OrbItem *>(harness.find(u"orbItem"_s));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->reduceMotion(), reduce);
        EXPECT_EQ(item->width(), 200);
        EXPECT_EQ(item->height(), 120);

        // Idle: under reduce motion nothing ticks, so the levels are never read.
        EXPECT_EQ(item->animated(), !reduce);
        QTest::qWait(150);
        // The wait above is long enough for ticks to come. The expected value is 0.4f widened to
        // double, which a plain 0.4 would not equal.
        EXPECT_EQ(item->frame().input, reduce ? 0.0 : 0.4f);
        if (!reduce) {
            // At rest a frame comes only once the breath has moved the picture a tenth of a
            // pixel, which near the breath's turn takes longer than elsewhere.
            const double first = item->frame().time;
            const double reach = OrbCadence::breathReach(
                OrbMode::Idle, item->width(), item->height(), harness.window()->devicePixelRatio());
            const double due = OrbCadence::nextBreathFrame(first, reach) - first;
            // Checked before the conversion below, as an infinite value cannot be turned into an
            // int.
            ASSERT_TRUE(std::isfinite(due));
            // The wait is the time due plus a second of slack: 0.25 s due gives 1250 ms.
            EXPECT_TRUE(waitFor([&] { return item->frame().time > first; }, int(due * 1000) + 1000));
        }

        // Live ticks always; reduce motion keeps the time at 0 and the levels moving.
        root->setProperty("mode", int(OrbMode::Live));
        EXPECT_TRUE(item->animated());
        EXPECT_TRUE(waitFor([&] { return item->frame().input == 0.4f; }, 1000));
        state.setLevels({ 0.7f, 0.0f });
        EXPECT_TRUE(waitFor([&] { return item->frame().input == 0.7f; }, 1000));
        if (reduce) {
            EXPECT_EQ(item->frame().time, 0);
        }

        // A hidden window stops the ticks.
        harness.window()->hide();
        EXPECT_FALSE(item->animated());
        state.setLevels({ 0.1f, 0.0f });
        QTest::qWait(100);
        // The level changed to 0.1 after the window was hidden; a tick in those 100 ms would have
        // picked it up, so the last drawn 0.7 has to remain.
        EXPECT_EQ(item->frame().input, 0.7f);
    }
}
