#include "views/orb/OrbCadence.h"
#include "views/orb/OrbGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace vantle;
using OrbCadence::Cadence;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBreathPeriod = 2 * kPi / 1.4;
// A moment of the orb's clock as it reads these years.
constexpr double kNow = 851234567.3;

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// How far, in device pixels, the picture of one moment lies from that of another: the farthest any
// spoke end, the rim or the core's gradient (its centre and end circle) has moved.
double moveBetween(OrbMode mode, double side, double ratio, double from, double to)
{
    const auto a = OrbGeometry::compute(mode, side, side, from, 0, 0);
    const auto b = OrbGeometry::compute(mode, side, side, to, 0, 0);
    double worst = std::abs(a.rim.radius - b.rim.radius);
    worst = std::max(worst,
        distance(a.core.gradientCentre, b.core.gradientCentre) + std::abs(a.core.endRadius - b.core.endRadius));
    for (size_t i = 0; i < a.spokes.size(); ++i)
        worst = std::max({ worst, distance(a.spokes[i].from, b.spokes[i].from), distance(a.spokes[i].to, b.spokes[i].to) });
    return worst * ratio;
}

} // namespace

TEST(OrbCadence, ModesMotionAndExposureChooseTheCadence)
{
    const struct
    {
        OrbMode mode;
        Cadence moving, reduced;
    } rows[] = {
        { OrbMode::Booting, Cadence::everyFrame, Cadence::none },
        { OrbMode::NeedsAttention, Cadence::breath, Cadence::none },
        { OrbMode::Idle, Cadence::breath, Cadence::none },
        { OrbMode::Live, Cadence::everyFrame, Cadence::everyFrame },
        { OrbMode::Thinking, Cadence::everyFrame, Cadence::none },
        { OrbMode::Speaking, Cadence::everyFrame, Cadence::none },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(int(row.mode));
        EXPECT_EQ(OrbCadence::cadenceOf(row.mode, false, true), row.moving);
        EXPECT_EQ(OrbCadence::cadenceOf(row.mode, true, true), row.reduced);
        EXPECT_EQ(OrbCadence::cadenceOf(row.mode, false, false), Cadence::none);
        EXPECT_EQ(OrbCadence::cadenceOf(row.mode, true, false), Cadence::none);
        // Only the breath cadence has a next breath frame.
        const double reach = OrbCadence::breathReach(row.mode, 136, 136, 1);
        EXPECT_EQ(std::isfinite(OrbCadence::nextBreathFrame(kNow, reach)), row.moving == Cadence::breath);
    }
}

// Over one whole breath, from a moment of today's clock: each drawn frame lies 0.1 device pixel
// from the one before, no moment in between has moved further than that from the last drawn
// frame, and the fastest pace is the spoke tips' (so the rate is what the geometry needs).
TEST(OrbCadence, BreathFramesComeATenthOfADevicePixelApart)
{
    const struct
    {
        OrbMode mode;
        double side, ratio;
        double fastestPerSecond; // frames a second where the spoke tips move fastest
    } rows[] = {
        { OrbMode::Idle, 136, 1, 4.70 },
        { OrbMode::NeedsAttention, 136, 1, 6.62 },
        { OrbMode::Idle, 46, 1, 1.80 },
        { OrbMode::Idle, 136, 2, 9.41 },
        { OrbMode::Idle, 96, 1, 3.76 },
        { OrbMode::NeedsAttention, 46, 2, 5.07 },
    };
    for (const auto &row : rows) {
        const std::string where = "mode " + std::to_string(int(row.mode)) + " at " + std::to_string(int(row.side))
            + " px, ratio " + std::to_string(row.ratio);
        SCOPED_TRACE(where);
        const double reach = OrbCadence::breathReach(row.mode, row.side, row.side, row.ratio);
        ASSERT_TRUE(std::isfinite(reach));
        int frames = 0;
        double shortest = kBreathPeriod;
        for (double drawn = kNow; drawn < kNow + kBreathPeriod; ++frames) {
            const double next = OrbCadence::nextBreathFrame(drawn, reach);
            ASSERT_GT(next, drawn);
            ASSERT_LT(next - drawn, kBreathPeriod);
            EXPECT_NEAR(moveBetween(row.mode, row.side, row.ratio, drawn, next), OrbCadence::kBreathStep, 1e-5);
            for (int i = 1; i < 20; ++i) {
                const double between = drawn + (next - drawn) * i / 20;
                ASSERT_LT(moveBetween(row.mode, row.side, row.ratio, drawn, between), OrbCadence::kBreathStep + 1e-5)
                    << "at " << between - kNow;
            }
            shortest = std::min(shortest, next - drawn);
            drawn = next;
        }
        // The breath takes every point there and back once: 2·reach of travel in steps of 0.1.
        const double needed = 2 * reach / OrbCadence::kBreathStep;
        EXPECT_LE(frames, std::ceil(needed) + 2);
        EXPECT_GE(frames, std::floor(needed) - 2);
        // The fastest frames: never faster than the tips' top speed needs, and close to it where
        // the breath passes its middle (a frame spans part of the swing, so a little slower).
        EXPECT_LE(1 / shortest, row.fastestPerSecond + 0.01);
        EXPECT_GE(1 / shortest, 0.93 * row.fastestPerSecond);
    }
}

TEST(OrbCadence, AnOrbWhoseBreathMovesNoPointATenthOfAPixelStaysStill)
{
    for (double side : { 4.0, 0.0, -3.0 }) {
        SCOPED_TRACE(side);
        const double reach = OrbCadence::breathReach(OrbMode::Idle, side, side, 1);
        EXPECT_LT(reach, 2 * OrbCadence::kBreathStep);
        EXPECT_TRUE(std::isinf(OrbCadence::nextBreathFrame(kNow, reach)));
    }
    // A time or a reach that is not a number gives no frame rather than a loop of them.
    EXPECT_TRUE(std::isinf(OrbCadence::nextBreathFrame(std::nan(""), 1)));
    EXPECT_TRUE(std::isinf(OrbCadence::nextBreathFrame(kNow, std::nan(""))));
}
