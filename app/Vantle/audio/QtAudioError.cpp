/*
 * Looks the error number up in a table indexed by it; a number outside the table is reported as
 * "UnknownError".
 */
#include "audio/QtAudioError.h"

#include <iterator>

QString describeAudioError(QAudio::Error error)
{
    static const char *const names[] = { "NoError", "OpenError", "IOError", "UnderrunError", "FatalError" };
    const int code = int(error);
    const char *name = code >= 0 && code < int(std::size(names)) ? names[code] : "UnknownError";
    return QStringLiteral("QAudio %1 %2").arg(code).arg(QLatin1String(name));
}
