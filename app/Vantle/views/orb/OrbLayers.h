#pragma once

#include "views/orb/OrbGeometry.h"

#include <QColor>
#include <QImage>

class QPainter;

namespace vantle {

// Paints the orb as OrbPainter::paint does, pixel for pixel, at less cost per frame: what does not
// change between frames is kept as an image at the painter's device scale (the two rings always;
// the glow when the caller says it is steady), and spokes that all share one stroke and lie apart
// go out in one drawLines call. A painter whose device transform is more than a plain scale gets
// the direct painting, since an image would not land on its pixels unchanged.
class OrbLayers
{
public:
    void paint(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint, bool steadyGlow);

private:
    // One kept step: its picture and what it was drawn from.
    struct Layer
    {
        QImage image;
        double scale = 0;
        OrbGeometry::Circle first;
        OrbGeometry::Circle second;
        OrbGeometry::GradientDisc disc;
        QColor tint;
    };

    static QImage blank(const OrbGeometry::DisplayList &list, double scale);

    static void drawKept(QPainter &painter, const QImage &image, double scale);
    void drawRings(QPainter &painter, const OrbGeometry::DisplayList &list, double scale);
    void drawGlow(QPainter &painter, const OrbGeometry::DisplayList &list, const QColor &tint, double scale);

    Layer m_rings;
    Layer m_glow;
};

} // namespace vantle
