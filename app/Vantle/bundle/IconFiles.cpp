// Writes the application's icon files for the install: vantle.svg, vantle-48.png and
// vantle-256.png in the folder named by the one argument, drawn by the app's own icon painter.
#include "views/orb/AppIcon.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kSvgSide = 256;
constexpr int kPngSides[] = { 48, 256 };

bool writeSvg(const QString &path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kSvgSide, kSvgSide));
    svg.setViewBox(QRect(0, 0, kSvgSide, kSvgSide));
    svg.setTitle(QStringLiteral("Vantle"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    // The picture has no text, but the writer puts the painter's font on every group; without an
    // application object the default font has no size, which is no valid SVG.
    painter.setFont(QFont(QStringLiteral("sans-serif"), 9));
    vantle::AppIcon::paint(painter, kSvgSide);
    return painter.end();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    bool written = writeSvg(folder + QStringLiteral("/vantle.svg"));
    for (const int side : kPngSides)
        written = vantle::AppIcon::image(side).save(folder + QStringLiteral("/vantle-%1.png").arg(side)) && written;
    if (!written) {
        std::fprintf(stderr, "cannot write the icon files into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
