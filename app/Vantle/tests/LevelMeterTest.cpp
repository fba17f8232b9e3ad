#include "audio/LevelMeter.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

QByteArray samples(const std::vector<int> &values)
{
    QByteArray bytes(qsizetype(values.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<int16_t>(int16_t(values[i]), bytes.data() + 2 * i);
    return bytes;
}

QByteArray sine(double amplitude, size_t count)
{
    std::vector<int> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = int(std::sin(2 * M_PI * 440 * double(i) / 24000) * amplitude);
    return samples(v);
}

QByteArray constant(int value, size_t count)
{
    return samples(std::vector<int>(count, value));
}

// A meter on a clock the test moves by hand.
struct ManualClock
{
    double now = 1000;
    LevelMeter::Clock clock()
    {
        return [this] { return now; };
    }
};

TEST(LevelMeterTest, LevelOfChunks)
{
    EXPECT_EQ(LevelMeter::level(QByteArray()), 0.0f);
    EXPECT_EQ(LevelMeter::level(QByteArray(1, char(0x7f))), 0.0f);
    EXPECT_EQ(LevelMeter::level(constant(0, 100)), 0.0f);
    EXPECT_EQ(LevelMeter::level(samples({ 32767, -32768, 32767, -32768 })), 1.0f);
    // RMS of 1/7 full scale is the top of the scale.
    EXPECT_NEAR(LevelMeter::level(constant(4681, 480)), 1.0f, 1e-4);
    EXPECT_NEAR(LevelMeter::level(sine(3000, 24000)), 0.673f, 0.001);
    EXPECT_NEAR(LevelMeter::level(constant(328, 480)), 0.265f, 0.001); // RMS 0.01
    // A trailing odd byte is ignored.
    QByteArray odd = constant(328, 480);
    odd.append(char(0x7f));
    EXPECT_EQ(LevelMeter::level(odd), LevelMeter::level(constant(328, 480)));
}

TEST(LevelMeterTest, HugeChunkReadsLikeASmallOne)
{
    const QByteArray big = constant(1000, 8 * 1024 * 1024); // 16 MiB
    EXPECT_NEAR(LevelMeter::level(big), LevelMeter::level(constant(1000, 480)), 1e-5);
}

TEST(LevelMeterTest, ScheduleQueuesBackToBack)
{
    ManualClock t;
    LevelMeter meter(t.clock());
    const QByteArray second = constant(1000, 24000);
    meter.scheduleOutput(second, 24000);
    meter.scheduleOutput(second, 24000);
    t.now = 1001.5;
    EXPECT_TRUE(meter.isNuboSpeaking());
    t.now = 1002;
    EXPECT_FALSE(meter.isNuboSpeaking());
    // After everything ended, a new chunk starts now, not at the old end.
    t.now = 1010;
    meter.scheduleOutput(constant(1000, 2400), 24000);
    EXPECT_TRUE(meter.isNuboSpeaking());
    t.now = 1010.1;
    EXPECT_FALSE(meter.isNuboSpeaking());
}

TEST(LevelMeterTest, ScheduleNeverReadStaysBounded)
{
    ManualClock t;
    LevelMeter meter(t.clock());
    const QByteArray chunk = constant(1000, 240); // 10 ms
    for (int i = 0; i < 100000; ++i) {
        meter.scheduleOutput(chunk, 24000);
        t.now += 0.01;
    }
    // Nothing observable but the cost: the ended segments went as new ones came. The levels
    // still come out right.
    meter.scheduleOutput(constant(4681, 24000), 24000);
    t.now += 0.05;
    const auto levels = meter.read();
    EXPECT_GT(levels.output, 0.9f);
}

TEST(LevelMeterTest, SmoothingFollowsTheClock)
{
    ManualClock t;
    LevelMeter meter(t.clock());
    meter.setInputLevel(1.0f);
    // One frame at 60 fps rises by 26/60 of the way.
    t.now += 1.0 / 60;
    const float first = meter.read().input;
    EXPECT_NEAR(first, 26.0f / 60, 1e-5);
    // A second read in the same instant changes nothing and leaves the target undecayed.
    EXPECT_EQ(meter.read().input, first);
    // A clock that steps back counts as no time.
    t.now -= 1;
    EXPECT_EQ(meter.read().input, first);
}

TEST(LevelMeterTest, LongPauseAdvancesByATenthOfASecond)
{
    ManualClock t;
    LevelMeter meter(t.clock());
    meter.setInputLevel(0.8f);
    t.now += 5;
    // Rising: factor 2.6, capped at 1, so all the way; then the target decays to 60 %.
    EXPECT_NEAR(meter.read().input, 0.8f, 1e-6);
    t.now += 5;
    // Falling from 0.8 towards 0.48: 70 % of the way.
    EXPECT_NEAR(meter.read().input, 0.8f - 0.7f * (0.8f - 0.48f), 1e-5);
}

TEST(LevelMeterTest, OutputRisesWhilePlayingAndFallsInGaps)
{
    ManualClock t;
    LevelMeter meter(t.clock());
    meter.scheduleOutput(constant(32767, 2400), 24000); // 100 ms at level 1
    t.now += 0.05;
    const float playing = meter.read().output;
    EXPECT_NEAR(playing, 1.0f, 1e-6);
    t.now += 0.1; // ended
    const float after = meter.read().output;
    EXPECT_LT(after, playing);
    EXPECT_NEAR(after, 1.0f - 0.7f, 1e-5);
    t.now += 0.1;
    EXPECT_LT(meter.read().output, after);
}

TEST(LevelMeterTest, ResetClearsScheduleAndInput)
{
    ManualClock t;
    LevelMeter meter(t.clock());
    meter.setInputLevel(1.0f);
    meter.scheduleOutput(constant(4681, 24000), 24000);
    meter.reset();
    EXPECT_FALSE(meter.isNuboSpeaking());
    t.now += 0.1;
    const auto levels = meter.read();
    EXPECT_EQ(levels.input, 0.0f);
    EXPECT_EQ(levels.output, 0.0f);
}

} // namespace
