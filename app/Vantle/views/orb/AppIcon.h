#pragma once

#include <QIcon>
#include <QImage>

class QPainter;

namespace vantle::AppIcon {

// The application's picture: the orb as it stands while it thinks, on a dark disc, filling a
// `size` × `size` square from the painter's origin. The window icon and the installed icon files
// are both drawn by this one function.
void paint(QPainter &painter, double size);

// The picture as a `size` × `size` image with a transparent background.
QImage image(int size);

// The window icon, at the sizes window managers and task bars ask for.
QIcon icon();

} // namespace vantle::AppIcon
