#include "views/orb/OrbLayers.h"
#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

using namespace vantle;

namespace {

struct Moment
{
    double time, input, output;
};

constexpr OrbMode kModes[] = { OrbMode::Booting, OrbMode::NeedsAttention, OrbMode::Idle, OrbMode::Live,
    OrbMode::Thinking, OrbMode::Speaking };
// A handful of moments, the last of them on today's clock; in live the levels change too.
constexpr Moment kMoments[] = { { 0, 0, 0 }, { 0.37, 0.2, 0.5 }, { 1.9, 0.8, 0.03 }, { 3.3, 0.4, 0.0 },
    { 851234567.3, 0.6, 0.9 } };

// A premultiplied image of `pixels` at `ratio`, transparent until painted.
QImage canvas(QSize pixels, double ratio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The first pixel where the two differ, as text, or nothing.
std::string firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

} // namespace

// One OrbLayers draws frame after frame, through every mode, so its kept pictures are used and
// made again as the size, the ratio, the tint and the glow change; each frame is the direct
// painting, pixel for pixel.
TEST(OrbLayers, EveryFrameIsTheDirectPaintingPixelForPixel)
{
    OrbLayers layers;
    for (double side : { 136.0, 46.0, 96.0 }) {
        for (double ratio : { 1.0, 2.0, 1.5 }) {
            for (OrbMode mode : kModes) {
                for (const Moment &moment : kMoments) {
                    const std::string where = "mode " + std::to_string(int(mode)) + ", " + std::to_string(int(side))
                        + " px at " + std::to_string(ratio) + ", t " + std::to_string(moment.time);
                    const auto list = OrbGeometry::compute(mode, side, side, moment.time, moment.input, moment.output);
                    const QColor tint = OrbPainter::tintFor(mode);
                    const QSize pixels(int(std::ceil(side * ratio)), int(std::ceil(side * ratio)));
                    QImage direct = canvas(pixels, ratio);
                    QImage kept = canvas(pixels, ratio);
                    {
                        QPainter painter(&direct);
                        OrbPainter::paint(painter, list, tint);
                    }
                    {
                        QPainter painter(&kept);
                        layers.paint(painter, list, tint, OrbGeometry::steadyEnergy(mode));
                    }
                    EXPECT_EQ(firstDifference(kept, direct), "") << where;
                }
            }
        }
    }
}

// The orb painted into a larger picture through a transform that is not a plain scale: an offset,
// a turn, a scale of its own.
TEST(OrbLayers, OffsetsAndTurnsGiveTheDirectPainting)
{
    const struct
    {
        QTransform transform;
        const char *what;
    } rows[] = {
        { QTransform::fromTranslate(7, 3), "whole pixels" },
        { QTransform::fromTranslate(7.25, 3.5), "fractional pixels" },
        { QTransform().rotate(10), "turned" },
        { QTransform::fromScale(1.25, 1.25), "scaled" },
    };
    const auto list = OrbGeometry::compute(OrbMode::Idle, 136, 136, 2.2, 0, 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        OrbLayers layers;
        QImage direct = canvas(QSize(200, 200), 1);
        QImage kept = canvas(QSize(200, 200), 1);
        for (int frame = 0; frame < 2; ++frame) {
            QPainter painter(&direct);
            painter.setTransform(row.transform);
            OrbPainter::paint(painter, list, OrbPainter::tintFor(OrbMode::Idle));
            QPainter other(&kept);
            other.setTransform(row.transform);
            layers.paint(other, list, OrbPainter::tintFor(OrbMode::Idle), true);
        }
        EXPECT_EQ(firstDifference(kept, direct), "");
    }
}
