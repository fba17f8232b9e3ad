#pragma once

#include "state/Phase.h"

#include <QPointF>

#include <array>
#include <vector>

namespace vantle::OrbGeometry {

// The orb's picture for one frame as a list of strokes and fills, in drawing order. Lengths are in
// logical pixels; a point at angle θ and radius r is C + r·(cos θ, sin θ) with y growing downwards,
// so θ = −π/2 is straight up and growing angles turn clockwise on screen.

enum class ColorRole { Tint, TextPrimary };
enum class Cap { Flat, Round };

struct Stroke
{
    double width = 1;
    Cap cap = Cap::Flat;
    ColorRole role = ColorRole::Tint;
    double opacity = 0;
    bool operator==(const Stroke &) const = default;
};

struct Circle
{
    QPointF centre;
    double radius = 0;
    Stroke stroke;
    bool operator==(const Circle &) const = default;
};

struct Segment
{
    QPointF from;
    QPointF to;
    Stroke stroke;
};

struct Arc
{
    QPointF centre;
    double radius = 0;
    double startAngle = 0; // radians, growing clockwise on screen
    double sweep = 0; // radians, positive = clockwise on screen
    Stroke stroke;
};

// A disc filled with a radial gradient: the start colour holds inside `startRadius` of
// `gradientCentre`, the end colour beyond `endRadius`, linear in between.
struct GradientDisc
{
    QPointF centre;
    double radius = 0;
    QPointF gradientCentre;
    double startRadius = 0;
    double endRadius = 0;
    ColorRole role = ColorRole::Tint;
    double startOpacity = 0;
    double endOpacity = 0;
    bool operator==(const GradientDisc &) const = default;
};

inline constexpr int kSpokeCount = 56;

struct DisplayList
{
    QPointF centre;
    double radius = 0; // R, half the smaller side
    Circle outerRing;
    Circle innerRing;
    std::array<Segment, kSpokeCount> spokes;
    std::vector<Arc> arcs; // two in booting and thinking, else none
    GradientDisc glow;
    GradientDisc core;
    Circle rim;
};

// The picture of `mode` in a width × height area at drawing time `t` (seconds) with the two meter
// levels. The picture repeats every 20π s, and `t` is first reduced into [0, 20π), so a clock of any
// size gives the phases it would give near 0 and arc angles below 20π·2.6 + π. Non-finite levels
// count as 0 and levels are clamped to [0, 1]; a zero, negative or non-finite size gives R = 0; a
// non-finite time counts as 0.
DisplayList compute(OrbMode mode, double width, double height, double t, double input, double output);

// Whether the mode's energy is one number at every moment (booting, needs attention, idle, thinking),
// so that its glow never changes.
bool steadyEnergy(OrbMode mode);

} // namespace vantle::OrbGeometry
