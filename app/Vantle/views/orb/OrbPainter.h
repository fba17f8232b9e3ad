#pragma once

#include "state/Phase.h"
#include "views/orb/OrbGeometry.h"

#include <QColor>

class QPainter;

namespace vantle::OrbPainter {

// Theme.warn while the learner has something to fix, Theme.accent otherwise.
QColor tintFor(OrbMode mode);

// Draws `list` antialiased with source-over blending, the tint role in `tint` and the text role in
// Theme.textPrimary. Entries with a zero radius are skipped, so a degenerate area paints nothing
// that could feed QPainter a division by zero.
void paint(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint);

} // namespace vantle::OrbPainter
