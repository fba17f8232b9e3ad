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

// Writes the entry with one call, so another process appending to the file cannot land inside
// it, and cuts back whatever part of it went out when not all did: the file then still ends
// with a whole entry. 0 when the whole entry went out, otherwise the error (ENOSPC for a
// short write).
int writeEntry(int fd, const QByteArray &bytes)
{
    ssize_t n = -1;
    do
        n = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    while (n < 0 && errno == EINTR);
    if (n == bytes.size())
        return 0;
    const int error = n < 0 ? errno : ENOSPC;
    if (n > 0) {
        // Appending leaves the offset at the end of what this write added.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= n)
            while (::ftruncate(fd, end - n) < 0 && errno == EINTR) { }
    }
    return error;
}

bool dropped(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

// Markdown still reads a line indented by up to three spaces as starting where its text does.
constexpr qsizetype kMarkdownIndent = 3;

// `header` with its emphasis marks escaped, so it renders as the characters it is.
QString escapedHeader(QStringView header)
{
    QString out;
    for (const QChar c : header) {
        if (c == u'*' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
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

QString TranscriptWriter::fileText(QString text)
{
    text.removeIf([](QChar c) { return dropped(c.unicode()); });
    static const QString headers[] = { kLearner.toString() + QStringLiteral(" ("),
        kNubo.toString() + QStringLiteral(" ("), kTutorLog.toString() + QStringLiteral(" (") };
    // The text's first line follows its own entry's header; every later one starts a line.
    for (qsizetype lineStart = text.indexOf(u'\n'); lineStart >= 0;
         lineStart = text.indexOf(u'\n', lineStart)) {
        ++lineStart;
        qsizetype at = lineStart;
        while (at < text.size() && at - lineStart < kMarkdownIndent && text.at(at) == u' ')
            ++at;
        for (const QString &header : headers) {
            if (QStringView(text).sliced(at).startsWith(header)) {
                text.replace(at, header.size(), escapedHeader(header));
                break;
            }
        }
    }
    return text;
}

void TranscriptWriter::append(QStringView label, const QString &text) const
{
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    // A failure here shows again as a file that cannot be opened.
    nubo::PrivateFiles::ensureDirectory(m_folder);
    const QDateTime local = m_zone.isValid() ? now.toTimeZone(m_zone) : now.toLocalTime();
    const QString time = m_locale.toString(local.time(), m_timeFormat);
    const QString header = label.toString() + QStringLiteral(" (") + time + QStringLiteral("): ");
    const QByteArray entry = (header + fileText(text) + QStringLiteral("\n\n")).toUtf8();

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
    if (const int error = writeEntry(fd, entry))
        warnOnce(dayFile, "writing to", error);
    ::close(fd);
}

} // namespace vantle
