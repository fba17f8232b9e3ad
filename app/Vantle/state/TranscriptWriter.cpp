#include "state/TranscriptWriter.h"

#include <NuboCore/PrivateFiles.h>

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantle {

namespace {

// Qt 6.4 has no medium time format; every long one has hours, minutes and seconds.
const QString kFallbackFormat = QStringLiteral("HH:mm:ss");

bool isOpening(QChar c)
{
    return c == u'(' || c == u'[';
}

QChar closing(QChar opening)
{
    return opening == u'(' ? u')' : u']';
}

Q_LOGGING_CATEGORY(lcTranscript, "vantle.transcript")

// 0 when every byte went out, otherwise the error (ENOSPC for a short write).
int writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        written += n;
    }
    return 0;
}

// The first failure with a day's file is logged; later ones with it would only repeat it.
void warnOnce(const QString &path, const char *what, int error)
{
    static QMutex mutex;
    static QSet<QString> warned;
    {
        const QMutexLocker locker(&mutex);
        if (warned.contains(path))
            return;
        warned.insert(path);
    }
    qCWarning(lcTranscript, "transcript entries are lost: %s %s failed: %s", what, qPrintable(path),
        std::strerror(error));
}

} // namespace

TranscriptWriter::TranscriptWriter(QString folder, Clock now, QTimeZone zone, QLocale locale)
    : m_folder(std::move(folder))
    , m_now(std::move(now))
    , m_zone(std::move(zone))
    , m_locale(std::move(locale))
    , m_timeFormat(timeFormat(m_locale))
{ }

QString TranscriptWriter::dayFileName(const QDateTime &moment)
{
    return moment.toUTC().date().toString(Qt::ISODate) + QStringLiteral(".md");
}

QString TranscriptWriter::withoutZone(const QString &format)
{
    QString out = format;
    bool quoted = false;
    qsizetype i = 0;
    while (i < out.size()) {
        const QChar c = out.at(i);
        if (c == u'\'') {
            // '' is a literal quote, inside quotes or out; it does not change the quoting.
            if (i + 1 < out.size() && out.at(i + 1) == u'\'')
                i += 2;
            else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (quoted || c != u't') {
            ++i;
            continue;
        }
        qsizetype start = i;
        qsizetype end = i;
        while (end < out.size() && out.at(end) == u't')
            ++end;
        if (start > 0 && end < out.size() && isOpening(out.at(start - 1))
            && out.at(end) == closing(out.at(start - 1))) {
            --start;
            ++end;
        }
        const qsizetype first = start;
        while (start > 0 && out.at(start - 1).isSpace())
            --start;
        // A field that leads the format takes the spaces after it instead.
        if (start == first)
            while (end < out.size() && out.at(end).isSpace())
                ++end;
        out.remove(start, end - start);
        i = start;
    }
    out = out.trimmed();
    return out.isEmpty() ? kFallbackFormat : out;
}

QString TranscriptWriter::timeFormat(const QLocale &locale)
{
    return withoutZone(locale.timeFormat(QLocale::LongFormat));
}

void TranscriptWriter::append(const QString &label, const QString &text) const
{
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    // A failure here shows again as a file that cannot be opened.
    nubo::PrivateFiles::ensureDirectory(m_folder);
    const QDateTime local = m_zone.isValid() ? now.toTimeZone(m_zone) : now.toLocalTime();
    const QString time = m_locale.toString(local.time(), m_timeFormat);
    const QByteArray entry
        = (label + QStringLiteral(" (") + time + QStringLiteral("): ") + text + QStringLiteral("\n\n"))
              .toUtf8();

    const QString dayFile = m_folder + u'/' + dayFileName(now);
    const QByteArray path = QFile::encodeName(dayFile);
    // O_NONBLOCK: a FIFO standing where the day's file should be fails to open instead of holding
    // the main thread until someone reads it; a regular file is not affected. O_NOFOLLOW: a symlink
    // there does not send the conversation into another file.
    int fd = -1;
    do
        fd = ::open(
            path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        warnOnce(dayFile, "opening", errno);
        return;
    }
    if (const int error = writeAll(fd, entry))
        warnOnce(dayFile, "writing to", error);
    ::close(fd);
}

} // namespace vantle
