#pragma once
// Self-test pictures go to disk whole or not at all: encoded in memory, then written to a
// temporary file beside the target and renamed over it, so a symlink planted at the name is
// replaced rather than followed and a reader never sees half a picture.

#include <QImage>
#include <QString>

namespace PngFile {

// Whether the picture now stands at `path`; the folder must exist.
bool writeAtomically(const QImage &image, const QString &path);

} // namespace PngFile
