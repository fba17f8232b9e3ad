/*
 * Encodes the whole PNG in memory first, so that a null image or a failed encoding returns false
 * before anything at the target path is touched.
 */
#include "screen/PngFile.h"

#include <NuboCore/PrivateFiles.h>

#include <QBuffer>

namespace PngFile {

bool writeAtomically(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    // Pictures need not survive a power cut.
    return nubo::PrivateFiles::writeFileAtomically(path, bytes, 0600, nullptr, false);
}

} // namespace PngFile
