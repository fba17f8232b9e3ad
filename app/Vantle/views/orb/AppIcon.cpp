#include "views/orb/AppIcon.h"

#include "theme/Theme.h"
#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbPainter.h"

#include <QPainter>
#include <QPixmap>

namespace vantle::AppIcon {
namespace {

constexpr OrbMode kMode = OrbMode::Thinking;
// A moment of the thinking orb where its two arcs stand apart, fixed so every rendering is the same.
constexpr double kMoment = 0.6;
// The orb's share of the disc: its outer ring stays clear of the disc's edge.
constexpr double kOrbShare = 0.84;
constexpr int kWindowSizes[] = { 16, 24, 32, 48, 64, 128 };

} // namespace

void paint(QPainter &painter, double size)
{
    if (size <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::base);
    painter.drawEllipse(QRectF(0, 0, size, size));
    const double orb = size * kOrbShare;
    painter.translate((size - orb) / 2, (size - orb) / 2);
    const auto list = OrbGeometry::compute(kMode, orb, orb, kMoment, 0, 0);
    OrbPainter::paint(painter, list, OrbPainter::tintFor(kMode));
    painter.restore();
}

QImage image(int size)
{
    QImage picture(QSize(size, size).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, size);
    painter.end();
    return picture;
}

QIcon icon()
{
    QIcon icon;
    for (const int size : kWindowSizes)
        icon.addPixmap(QPixmap::fromImage(image(size)));
    return icon;
}

} // namespace vantle::AppIcon
