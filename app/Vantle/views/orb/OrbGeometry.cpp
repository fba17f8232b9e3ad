#include "views/orb/OrbGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantle::OrbGeometry {
namespace {

constexpr double kPi = std::numbers::pi;
// The nubo's voice has to be above this level before it drives the picture.
constexpr double kOutputThreshold = 0.03;
constexpr double kArcLength = 0.9;
// Every rate of the picture (7, 2.3, 1.4, 9, 5.3, 0.9 and 2.6 rad/s) turns a whole number of times
// in 20π s, so the picture at t and at t reduced by that period is the same.
constexpr long double kPicturePeriod = 20 * std::numbers::pi_v<long double>;

struct ModeLook
{
    double energy;
    double presence;
    double arcSpeed; // 0: no arcs
    double arcOpacity;
};

ModeLook lookOf(OrbMode mode, double t, double input, double output)
{
    switch (mode) {
    case OrbMode::Booting:
        return { 0, 0.22, 0.9, 0.5 };
    case OrbMode::NeedsAttention:
        return { 0, 0.45, 0, 0 };
    case OrbMode::Idle:
        return { 0, 0.32, 0, 0 };
    case OrbMode::Live:
        return { output > kOutputThreshold ? output : input, 0.55, 0, 0 };
    case OrbMode::Thinking:
        return { 0.12, 0.5, 2.6, 0.95 };
    case OrbMode::Speaking:
        return { 0.35 + 0.25 * std::sin(7 * t) * std::sin(2.3 * t), 0.6, 0, 0 };
    }
    return { 0, 0.32, 0, 0 };
}

double level(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double side(double value)
{
    return std::isfinite(value) ? std::max(value, 0.0) : 0.0;
}

// The orb's clock is near 8e8 s: rate · t taken at that size loses the low bits of every phase and
// hands the painter angles of about 1e10 rad. The reduction is exact (fmod) and in extended precision
// so the period's own rounding, multiplied by the number of periods, stays far below a pixel.
double withinPeriod(double t)
{
    long double reduced = std::fmod(static_cast<long double>(t), kPicturePeriod);
    if (reduced < 0)
        reduced += kPicturePeriod;
    return static_cast<double>(reduced);
}

QPointF polar(const QPointF &centre, double radius, double angle)
{
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

} // namespace

bool steadyEnergy(OrbMode mode)
{
    return mode != OrbMode::Live && mode != OrbMode::Speaking;
}

DisplayList compute(OrbMode mode, double width, double height, double t, double input, double output)
{
    width = side(width);
    height = side(height);
    t = std::isfinite(t) ? withinPeriod(t) : 0.0;
    input = level(input);
    output = level(output);

    const double R = std::min(width, height) / 2;
    const QPointF C(width / 2, height / 2);
    const ModeLook look = lookOf(mode, t, input, output);
    const double E = look.energy;
    const double P = look.presence;
    const double r0 = 0.52 * R;
    const double b = 0.5 + 0.5 * std::sin(1.4 * t);
    const double g = std::min(0.05 * R, 3.0);
    const double w = std::max(std::min(0.024 * R, 1.6), 1.0);
    const double L = 0.97 * R - r0 - g;
    const bool fullWave = output > kOutputThreshold;

    DisplayList list;
    list.centre = C;
    list.radius = R;
    list.outerRing = { C, 0.94 * R, { 1, Cap::Flat, ColorRole::TextPrimary, 0.07 } };
    list.innerRing = { C, r0, { 1, Cap::Flat, ColorRole::TextPrimary, 0.10 } };

    for (int i = 0; i < kSpokeCount; ++i) {
        const double theta = 2 * kPi * i / kSpokeCount - kPi / 2;
        const double u = 0.47 * i;
        const double v = 0.5 + 0.5 * std::sin(3.1 * u + 9 * t) * std::sin(1.7 * u + 5.3 * t);
        const double a = fullWave ? v : 0.55 + 0.45 * v;
        const double length = std::min(0.36 * R * E * a + g + 0.7 * g * P * b, L);
        const double opacity = std::min(0.9 * E * a + 0.35 * P + 0.22, 1.0);
        list.spokes[size_t(i)] = { polar(C, r0 + g, theta), polar(C, r0 + g + length, theta),
            { w, Cap::Round, ColorRole::Tint, opacity } };
    }

    if (look.arcSpeed > 0) {
        const double phi = look.arcSpeed * t;
        const Stroke arcStroke { 2.2, Cap::Round, ColorRole::Tint, look.arcOpacity };
        list.arcs = { { C, r0, phi, kArcLength, arcStroke }, { C, r0, phi + kPi, kArcLength, arcStroke } };
    }

    const double rho = 0.3 * R * (1.9 + 0.9 * E);
    list.glow = { C, rho, C, 0.12 * R, rho, ColorRole::Tint, 0.25 * E + 0.3 * P + 0.1, 0 };

    const double k = 1 + 0.22 * E + 0.04 * P * b;
    const double c = 0.3 * R * k;
    list.core = { C, c, C + QPointF(-0.25 * c, -0.3 * c), 0, 1.3 * c, ColorRole::Tint, 0.55 + 0.4 * P,
        0.16 + 0.2 * P };
    list.rim = { C, c, { 1.2, Cap::Flat, ColorRole::Tint, 0.5 + 0.4 * P } };
    return list;
}

} // namespace vantle::OrbGeometry
