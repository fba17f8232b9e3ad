#include "views/orb/OrbCadence.h"

#include "views/orb/OrbGeometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vantle::OrbCadence {
namespace {

constexpr double kPi = std::numbers::pi;
// The breath is b = 0.5 + 0.5 · sin(kBreathRate · t).
constexpr double kBreathRate = 1.4;
constexpr double kNever = std::numeric_limits<double>::infinity();

double distance(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length();
}

// The farthest any point of a gradient disc's colours moves between two pictures: its gradient
// centre's move plus the change of its end radius, and its rim's move.
double discMove(const OrbGeometry::GradientDisc &a, const OrbGeometry::GradientDisc &b)
{
    return std::max(distance(a.gradientCentre, b.gradientCentre) + std::abs(a.endRadius - b.endRadius),
        std::abs(a.radius - b.radius));
}

} // namespace

Cadence cadenceOf(OrbMode mode, bool reduceMotion, bool exposed)
{
    if (!exposed || (reduceMotion && mode != OrbMode::Live))
        return Cadence::none;
    return mode == OrbMode::Idle || mode == OrbMode::NeedsAttention ? Cadence::breath : Cadence::everyFrame;
}

double breathReach(OrbMode mode, double width, double height, double pixelRatio)
{
    if (cadenceOf(mode, false, true) != Cadence::breath)
        return kNever;
    // The pictures at breath 0 and at breath 1; every point moves linearly between them.
    const auto low = OrbGeometry::compute(mode, width, height, -kPi / 2 / kBreathRate, 0, 0);
    const auto high = OrbGeometry::compute(mode, width, height, kPi / 2 / kBreathRate, 0, 0);
    double reach = std::max(discMove(low.core, high.core), std::abs(low.rim.radius - high.rim.radius));
    for (size_t i = 0; i < low.spokes.size(); ++i) {
        reach = std::max({ reach, distance(low.spokes[i].from, high.spokes[i].from),
            distance(low.spokes[i].to, high.spokes[i].to) });
    }
    return reach * (std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0);
}

double nextBreathFrame(double drawn, double reach, double step)
{
    if (!std::isfinite(drawn) || !std::isfinite(reach) || !(reach > 0) || !(step > 0))
        return kNever;
    // In sin(θ), θ = 1.4 t: the breath moves `step` device pixels when sin(θ) changes by `change`.
    const double change = 2 * step / reach;
    const double turn = 2 * kPi;
    double from = std::fmod(kBreathRate * drawn, turn);
    if (from < 0)
        from += turn;
    const double now = std::sin(from);
    double soonest = kNever;
    for (const double target : { now + change, now - change }) {
        if (target > 1 || target < -1)
            continue;
        const double rise = std::asin(target);
        // Every angle whose sine is `target`, from the turn before `from` on.
        for (const double base : { rise, kPi - rise }) {
            double angle = base + turn * std::floor((from - base) / turn);
            while (angle <= from)
                angle += turn;
            soonest = std::min(soonest, angle - from);
        }
    }
    return std::isfinite(soonest) ? drawn + soonest / kBreathRate : kNever;
}

} // namespace vantle::OrbCadence
