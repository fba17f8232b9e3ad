#pragma once

#include "state/Phase.h"
#include "views/orb/OrbGeometry.h"

#include <QColor>

class QPainter;
class QPen;

namespace vantle::OrbPainter {

// Theme.warn while the learner has something to fix, Theme.accent otherwise.
QColor tintFor(OrbMode mode);

// Draws `list` antialiased with source-over blending, the tint role in `tint` and the text role in
// Theme.textPrimary. Entries with a zero radius are skipped, so a degenerate area paints nothing
// that could feed QPainter a division by zero.
void paint(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);

// The steps of paint() in its order, for a painter that keeps some of them between frames. Each
// expects antialiasing and source-over blending to be set already and leaves pen and brush changed.
void paintRings(QPainter &painter, const OrbGeometry::DisplayList &list);
void paintSpokes(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);
void paintArcs(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);
void paintGlow(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);
void paintCore(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);
void paintRim(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);

// The pen paint() strokes `stroke` with.
QPen penOf(const OrbGeometry::Stroke &stroke, const QColor &tint);

} // namespace vantle::OrbPainter
