/*
 * Checks the display list that compute builds for an orb from a mode, an area, a time and two
 * voice levels, against numbers worked out apart from it. One test pins a still 136-pixel picture
 * to fixed values; others rebuild spoke lengths, opacities and the glow from formulas, with wave()
 * giving the part that varies by spoke and time. The rest try the limits: small, empty or NaN
 * areas, levels and times out of range, the farthest spoke end, and clock values of hundreds of
 * millions of seconds. The tests share no state, as each calls compute for its own lists.
 */
#include "views/orb/OrbGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace vantle;
using namespace vantle::OrbGeometry;

namespace {

// Absolute tolerance for values rebuilt by formula: room for rounding only. The comparisons at a
// large clock value set looser bounds of their own.
constexpr double kTight = 1e-9;
constexpr double kPi = std::numbers::pi;

double length(const Segment &spoke)
{
    return std::hypot(spoke.to.x() - spoke.from.x(), spoke.to.y() - spoke.from.y());
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void expectPoint(const QPointF &actual, double x, double y)
{
    EXPECT_NEAR(actual.x(), x, kTight);
    EXPECT_NEAR(actual.y(), y, kTight);
}

// The wave a spoke's length and opacity follow at time t, in its full or its quiet range.
double wave(int i, double t, bool full)
{
    // Both sines lie in -1..1, so v lies in 0..1 and the quiet range maps it to 0.55..1. Spoke 0
    // at time 0 has both sines at 0: v is 0.5, which gives 0.5 in the full range and 0.775 in the
    // quiet one.
    const double u = 0.47 * i;
    const double v = 0.5 + 0.5 * std::sin(3.1 * u + 9 * t) * std::sin(1.7 * u + 5.3 * t);
    return full ? v : 0.55 + 0.45 * v;
}

} // namespace

TEST(OrbGeometry, IdleAt136PixelsAtTimeZero)
{
    const DisplayList list = compute(OrbMode::Idle, 136, 136, 0, 0, 0);
    expectPoint(list.centre, 68, 68);
    EXPECT_NEAR(list.radius, 68, kTight);
    // The ring sizes scale with the radius of 68: 0.94 · 68 = 63.92 here and 0.52 · 68 = 35.36 for
    // the inner ring.
    EXPECT_NEAR(list.outerRing.radius, 63.92, kTight);
    EXPECT_NEAR(list.innerRing.radius, 35.36, kTight);
    for (const Circle *ring : { &list.outerRing, &list.innerRing }) {
        EXPECT_EQ(ring->stroke.role, ColorRole::TextPrimary);
        EXPECT_EQ(ring->stroke.width, 1);
    }
    EXPECT_NEAR(list.outerRing.stroke.opacity, 0.07, kTight);
    EXPECT_NEAR(list.innerRing.stroke.opacity, 0.10, kTight);

    for (const Segment &spoke : list.spokes) {
        // At time 0 the breath 0.5 + 0.5 · sin(1.4 t) is 0.5, and Idle weighs it by 0.32: 3 + 0.7
        // · 3 · 0.32 · 0.5 = 3.336. Without energy the wave adds nothing, so one length holds for
        // all spokes.
        EXPECT_NEAR(length(spoke), 3.336, kTight);
        // A gap of 3 parts the spokes from the inner ring: 35.36 + 3.
        EXPECT_NEAR(distance(spoke.from, list.centre), 38.36, kTight);
        // The same weight of 0.32 sets the opacity: 0.35 · 0.32 + 0.22 = 0.332.
        EXPECT_NEAR(spoke.stroke.opacity, 0.332, kTight);
        EXPECT_NEAR(spoke.stroke.width, 1.6, kTight);
        EXPECT_EQ(spoke.stroke.cap, Cap::Round);
        EXPECT_EQ(spoke.stroke.role, ColorRole::Tint);
    }
    // Spoke 0 points straight up, and y grows downwards: it starts at 68 - 38.36 = 29.64 and ends
    // 3.336 higher, at 26.304.
    expectPoint(list.spokes[0].from, 68, 29.64);
    expectPoint(list.spokes[0].to, 68, 26.304);
    // Spoke 14 of 56 is a quarter turn clockwise: 3 o'clock.
    expectPoint(list.spokes[14].from, 68 + 38.36, 68);
    EXPECT_TRUE(list.arcs.empty());

    // With no energy the glow is 0.3 · 68 · 1.9 = 38.76; energy would add up to 0.9 to the factor
    // of 1.9.
    EXPECT_NEAR(list.glow.radius, 38.76, kTight);
    EXPECT_NEAR(list.glow.endRadius, 38.76, kTight);
    EXPECT_NEAR(list.glow.startRadius, 8.16, kTight);
    expectPoint(list.glow.gradientCentre, 68, 68);
    EXPECT_NEAR(list.glow.startOpacity, 0.196, kTight);
    EXPECT_EQ(list.glow.endOpacity, 0);

    // The breath swells the core a little: 20.4 · (1 + 0.04 · 0.32 · 0.5) = 20.53056. The rim
    // further down has to share this radius, or it would part from the core's edge.
    EXPECT_NEAR(list.core.radius, 20.53056, kTight);
    expectPoint(list.core.centre, 68, 68);
    // The gradient starts up and to the left of the middle, by 0.25 and 0.3 of the core's radius:
    // 68 - 5.13264 and 68 - 6.159168.
    expectPoint(list.core.gradientCentre, 62.86736, 61.840832);
    EXPECT_EQ(list.core.startRadius, 0);
    // 1.3 times the core's radius, so the gradient runs out beyond the edge even on the side away
    // from its shifted centre.
    EXPECT_NEAR(list.core.endRadius, 26.689728, kTight);
    EXPECT_NEAR(list.core.startOpacity, 0.678, kTight);
    EXPECT_NEAR(list.core.endOpacity, 0.224, kTight);

    EXPECT_NEAR(list.rim.radius, 20.53056, kTight);
    EXPECT_NEAR(list.rim.stroke.opacity, 0.628, kTight);
    EXPECT_NEAR(list.rim.stroke.width, 1.2, kTight);
}

TEST(OrbGeometry, LiveFollowsTheNubosVoiceOverTheLearner)
{
    const DisplayList list = compute(OrbMode::Live, 136, 136, 0, 0.2, 0.5);
    // Energy is the output level, 0.5, and spoke 0 has wave 0.5 at time 0: 0.36 · 68 · 0.5 · 0.5 =
    // 6.12, plus 3, plus the breath's 0.7 · 3 · 0.55 · 0.5 = 0.5775. Had the input level of 0.2
    // been used, the first term would be smaller.
    EXPECT_NEAR(length(list.spokes[0]), 9.6975, kTight);
    EXPECT_NEAR(list.spokes[0].stroke.opacity, 0.6375, kTight);
    EXPECT_NEAR(list.glow.radius, 47.94, kTight);
    EXPECT_NEAR(list.glow.startOpacity, 0.39, kTight);
    EXPECT_NEAR(list.core.radius, 22.8684, kTight);
    // Every spoke follows the full wave at energy 0.5.
    for (int i = 0; i < kSpokeCount; ++i) {
        // The second value is the room between a spoke's start and 0.97 of the radius: 65.96 -
        // 38.36 = 27.6. No spoke may be longer, whatever the energy.
        const double expected
            = std::min(0.36 * 68 * 0.5 * wave(i, 0, true) + 3 + 0.7 * 3 * 0.55 * 0.5, 0.97 * 68 - 35.36 - 3);
        EXPECT_NEAR(length(list.spokes[size_t(i)]), expected, kTight) << "spoke " << i;
    }
}

TEST(OrbGeometry, TheVoiceWinsOnlyAboveTheThreshold)
{
    const struct
    {
        double input, output;
        double energy;
        bool fullWave;
    } rows[] = {
        { 0.8, 0.03, 0.8, false }, // at exactly the threshold the learner's level is used
        { 0.9, 0.031, 0.031, true }, // just above, the quieter voice wins over a louder learner
        { 0.4, 0.0, 0.4, false },
    };
    for (const auto &row : rows) {
        const DisplayList list = compute(OrbMode::Live, 136, 136, 0, row.input, row.output);
        for (int i : { 0, 5, 31 }) {
            // The level that wins sets both the energy and the wave's range, so a mix-up of either
            // shows. In the first row spoke 0 has wave 0.775 and length 0.36 · 68 · 0.8 · 0.775 +
            // 3.5775 = 18.7551.
            const double a = wave(i, 0, row.fullWave);
            const double expected = std::min(0.36 * 68 * row.energy * a + 3 + 0.7 * 3 * 0.55 * 0.5, 30.6 - 3);
            EXPECT_NEAR(length(list.spokes[size_t(i)]), expected, kTight)
                << "input " << row.input << " output " << row.output << " spoke " << i;
            EXPECT_NEAR(list.spokes[size_t(i)].stroke.opacity,
                std::min(0.9 * row.energy * a + 0.35 * 0.55 + 0.22, 1.0), kTight);
        }
    }
}

TEST(OrbGeometry, TheWaveSwitchAppliesInEveryMode)
{
    // Thinking has energy 0.12 of its own; the voice changes only the wave's range.
    const double t = 0.37;
    const DisplayList quiet = compute(OrbMode::Thinking, 136, 136, t, 0, 0.03);
    const DisplayList loud = compute(OrbMode::Thinking, 136, 136, t, 0, 0.5);
    // The breath at time t, worked out here because t is not 0 and the fixed 0.5 of the other
    // tests does not hold.
    const double b = 0.5 + 0.5 * std::sin(1.4 * t);
    for (int i : { 0, 7, 40 }) {
        EXPECT_NEAR(length(quiet.spokes[size_t(i)]), 0.36 * 68 * 0.12 * wave(i, t, false) + 3 + 2.1 * 0.5 * b,
            kTight);
        EXPECT_NEAR(
            length(loud.spokes[size_t(i)]), 0.36 * 68 * 0.12 * wave(i, t, true) + 3 + 2.1 * 0.5 * b, kTight);
    }
    // Without energy the switch changes nothing.
    const DisplayList idleQuiet = compute(OrbMode::Idle, 136, 136, t, 0, 0);
    const DisplayList idleLoud = compute(OrbMode::Idle, 136, 136, t, 0, 0.9);
    EXPECT_NEAR(length(idleQuiet.spokes[3]), length(idleLoud.spokes[3]), kTight);
}

TEST(OrbGeometry, ModesPickTheirArcsAndPulse)
{
    const double t = 1.25;
    const DisplayList thinking = compute(OrbMode::Thinking, 136, 136, t, 0, 0);
    ASSERT_EQ(thinking.arcs.size(), 2u);
    EXPECT_NEAR(thinking.arcs[0].startAngle, 2.6 * t, kTight);
    // The second arc lies opposite the first, half a turn further on; both turn at the mode's own
    // rate, 2.6 radians a second here and 0.9 for Booting.
    EXPECT_NEAR(thinking.arcs[1].startAngle, 2.6 * t + kPi, kTight);
    for (const Arc &arc : thinking.arcs) {
        EXPECT_NEAR(arc.sweep, 0.9, kTight);
        EXPECT_NEAR(arc.radius, 35.36, kTight);
        EXPECT_NEAR(arc.stroke.width, 2.2, kTight);
        EXPECT_NEAR(arc.stroke.opacity, 0.95, kTight);
        EXPECT_EQ(arc.stroke.cap, Cap::Round);
        EXPECT_EQ(arc.stroke.role, ColorRole::Tint);
    }
    const DisplayList booting = compute(OrbMode::Booting, 136, 136, t, 0, 0);
    ASSERT_EQ(booting.arcs.size(), 2u);
    EXPECT_NEAR(booting.arcs[0].startAngle, 0.9 * t, kTight);
    EXPECT_NEAR(booting.arcs[0].stroke.opacity, 0.5, kTight);
    for (OrbMode mode : { OrbMode::NeedsAttention, OrbMode::Idle, OrbMode::Live, OrbMode::Speaking })
        EXPECT_TRUE(compute(mode, 136, 136, t, 0.5, 0.5).arcs.empty());

    // Speaking pulses by itself, ignoring both levels: energy 0.35 at time 0.
    const DisplayList speaking = compute(OrbMode::Speaking, 136, 136, 0, 1, 0);
    // The input level of 1 must leave no trace: the factor is 1.9 + 0.9 · 0.35 = 2.215, not 2.8.
    EXPECT_NEAR(speaking.glow.radius, 0.3 * 68 * (1.9 + 0.9 * 0.35), kTight);
    const double pulse = 0.35 + 0.25 * std::sin(7 * t) * std::sin(2.3 * t);
    EXPECT_NEAR(compute(OrbMode::Speaking, 136, 136, t, 0.7, 0.7).glow.radius, 0.3 * 68 * (1.9 + 0.9 * pulse),
        kTight);
}

TEST(OrbGeometry, SmallOrbKeepsItsAbsoluteWidths)
{
    const DisplayList list = compute(OrbMode::Thinking, 46, 46, 0.6, 0, 0);
    for (const Segment &spoke : list.spokes) {
        // With a radius of 23 the inner ring is at 11.96 and the gap shrinks to 1.15, a twentieth
        // of the radius, instead of the 3 of the large orb.
        EXPECT_NEAR(distance(spoke.from, list.centre), 13.11, kTight);
        // The longest length here is 0.97 · 23 - 13.11 = 9.2.
        EXPECT_LE(length(spoke), 9.2 + kTight);
        // 1 is the floor of the spoke width: the large orb has 1.6, while this one and an orb of
        // no size both have 1.
        EXPECT_EQ(spoke.stroke.width, 1);
    }
    // At full energy the spokes on the wave's crest stop at the longest length.
    const DisplayList loud = compute(OrbMode::Live, 46, 46, 0.6, 1, 1);
    double longest = 0;
    for (const Segment &spoke : loud.spokes)
        longest = std::max(longest, length(spoke));
    EXPECT_NEAR(longest, 9.2, kTight);
    EXPECT_EQ(list.outerRing.stroke.width, 1);
    EXPECT_EQ(list.arcs.at(0).stroke.width, 2.2);
    EXPECT_EQ(list.rim.stroke.width, 1.2);
}

TEST(OrbGeometry, OddAreasGiveACentredCircleOrNothing)
{
    const DisplayList wide = compute(OrbMode::Idle, 200, 100, 0, 0, 0);
    // The shorter side decides, so the radius is 50 and the circle sits in the middle of the wide
    // area.
    EXPECT_NEAR(wide.radius, 50, kTight);
    expectPoint(wide.centre, 100, 50);
    EXPECT_NEAR(wide.outerRing.radius, 47, kTight);
    expectPoint(wide.spokes[0].from, 100, 50 - 26 - 2.5);

    for (auto [width, height] : { std::pair { 0.0, 0.0 }, { -5.0, 10.0 }, { 10.0, -5.0 },
             { std::numeric_limits<double>::quiet_NaN(), 10.0 } }) {
        // The time and levels are not zero on purpose: an area without a usable size has to win
        // over them and give zero radii, not NaN ones.
        const DisplayList list = compute(OrbMode::Live, width, height, 3.5, 0.6, 0.6);
        EXPECT_EQ(list.radius, 0) << width << "x" << height;
        EXPECT_EQ(list.outerRing.radius, 0);
        EXPECT_EQ(list.glow.radius, 0);
        EXPECT_EQ(list.core.endRadius, 0);
        for (const Segment &spoke : list.spokes) {
            EXPECT_EQ(length(spoke), 0);
            EXPECT_EQ(spoke.stroke.width, 1);
            EXPECT_TRUE(std::isfinite(spoke.from.x()) && std::isfinite(spoke.from.y()));
        }
    }
}

TEST(OrbGeometry, BadLevelsAndTimesAreTamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double t, input, output;
        double asInput, asOutput; // the levels they stand for
        double asTime;
    } rows[] = {
        { 0, nan, nan, 0, 0, 0 }, { 0, -1, -1, 0, 0, 0 }, { 0, 2, 0, 1, 0, 0 }, { 0, 0.3, 2, 0.3, 1, 0 },
        { 0, inf, -inf, 0, 0, 0 }, { nan, 0.5, 0, 0.5, 0, 0 },
        { 0.8, 0.25, 0.75, 0.25, 0.75, 0.8 }, // valid ones pass unchanged
    };
    for (const auto &row : rows) {
        const DisplayList got = compute(OrbMode::Live, 136, 136, row.t, row.input, row.output);
        // The tamed values go through the same function, so the two lists must agree exactly and
        // no tolerance is needed. An infinite level counts as no level, whereas a finite one above
        // 1 is cut to 1.
        const DisplayList want = compute(OrbMode::Live, 136, 136, row.asTime, row.asInput, row.asOutput);
        for (size_t i = 0; i < got.spokes.size(); ++i) {
            EXPECT_EQ(got.spokes[i].to, want.spokes[i].to) << row.input << " " << row.output;
            EXPECT_EQ(got.spokes[i].stroke.opacity, want.spokes[i].stroke.opacity);
        }
        EXPECT_EQ(got.glow.radius, want.glow.radius);
        EXPECT_EQ(got.core.radius, want.core.radius);
        EXPECT_LE(got.core.startOpacity, 1.0);
    }
}

TEST(OrbGeometry, NoSpokeReachesBeyondTheLimit)
{
    for (OrbMode mode : { OrbMode::Live, OrbMode::Speaking, OrbMode::Thinking }) {
        for (double level = 0; level <= 1.0; level += 0.05) {
            for (double t : { 0.0, 0.13, 2.9, 700000000.25 }) {
                const DisplayList list = compute(mode, 136, 136, t, level, level);
                for (const Segment &spoke : list.spokes) {
                    // The limit is on the distance of the outer end from the centre, 65.96 here,
                    // so it covers start and length together.
                    EXPECT_LE(distance(spoke.to, list.centre), 0.97 * 68 + kTight);
                    EXPECT_LE(spoke.stroke.opacity, 1.0);
                }
            }
        }
    }
}

TEST(OrbGeometry, TheClocksSizeKeepsEveryPhase)
{
    // 13,050,705 periods of 20π s: today's clock, about 8.2e8 s since 2001.
    const double today = static_cast<double>(13'050'705.0L * 20 * std::numbers::pi_v<long double>);
    for (OrbMode mode : { OrbMode::Booting, OrbMode::Thinking, OrbMode::Live, OrbMode::Speaking }) {
        for (double s : { 0.0, 0.37, 2.9, 40.0 }) {
            SCOPED_TRACE(std::to_string(int(mode)) + " at " + std::to_string(s));
            const DisplayList early = compute(mode, 136, 136, s, 0.5, 0.2);
            const DisplayList late = compute(mode, 136, 136, today + s, 0.5, 0.2);
            for (size_t i = 0; i < early.spokes.size(); ++i)
                EXPECT_LT(distance(late.spokes[i].to, early.spokes[i].to), 1e-5) << "spoke " << i;
            EXPECT_NEAR(late.core.radius, early.core.radius, 1e-6);
            ASSERT_EQ(late.arcs.size(), early.arcs.size());
            for (size_t i = 0; i < early.arcs.size(); ++i) {
                // The same direction, and an angle as small as one near the clock's start.
                EXPECT_NEAR(
                    std::remainder(late.arcs[i].startAngle - early.arcs[i].startAngle, 2 * kPi), 0, 1e-5);
                // The fastest arc rate over one whole period, plus the half turn of the second
                // arc. An angle taken from the unfolded clock would be about 2e9.
                EXPECT_LT(late.arcs[i].startAngle, 2.6 * 20 * kPi + kPi);
            }
        }
    }
    // Before 2001 the clock is negative: the same picture as a period later.
    const DisplayList before = compute(OrbMode::Thinking, 136, 136, -3.0, 0, 0);
    const DisplayList after = compute(OrbMode::Thinking, 136, 136, 20 * kPi - 3.0, 0, 0);
    EXPECT_NEAR(before.arcs[0].startAngle, after.arcs[0].startAngle, 1e-9);
    // A plain remainder of a negative time would stay negative; the folded time has to be 20π - 3,
    // about 59.8.
    EXPECT_GE(before.arcs[0].startAngle, 0);
}
