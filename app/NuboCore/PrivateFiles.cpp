#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nubo::PrivateFiles {
namespace {

Q_LOGGING_CATEGORY(lcFiles, "vantle.files")

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

Read readFile(const QString &path, std::size_t maxBytes, bool tighten)
{
    Read result;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is cleared below.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.status = errno == ENOENT ? Read::Status::Missing
            : errno == ELOOP            ? Read::Status::NotRegular
                                        : Read::Status::Failed;
        result.error = errno;
        return result;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.status = Read::Status::NotRegular;
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        result.status = Read::Status::TooLarge;
        ::close(fd);
        return result;
    }
    if (tighten && (info.st_mode & 077)) {
        if (::fchmod(fd, 0600) == 0)
            qCWarning(
                lcFiles, "%s was readable by other users; its permissions are now 0600", qPrintable(path));
        else
            qCWarning(lcFiles, "%s is readable by other users and could not be made private: %s",
                qPrintable(path), std::strerror(errno));
    }
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            ::close(fd);
            result.status = Read::Status::Failed;
            return result;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (static_cast<std::size_t>(data.size()) > maxBytes) {
            ::close(fd);
            result.status = Read::Status::TooLarge;
            return result;
        }
    }
    ::close(fd);
    result.status = Read::Status::Ok;
    result.data = std::move(data);
    return result;
}

bool ensureDirectory(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat info
        {
        };
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            setError(error, QStringLiteral("%1 is not a folder").arg(current));
            return false;
        }
        if (errno != ENOENT) {
            setError(error, QStringLiteral("cannot use the folder %1: %2").arg(current, systemError(errno)));
            return false;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            setError(
                error, QStringLiteral("cannot create the folder %1: %2").arg(current, systemError(errno)));
            return false;
        }
        // The umask may have taken bits away; the folder is meant to be exactly 0700.
        ::chmod(native.constData(), 0700);
    }
    return true;
}

bool writeFileAtomically(
    const QString &path, const QByteArray &bytes, unsigned mode, QString *error, bool sync)
{
    const QFileInfo info(path);
    QByteArray pattern = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error,
            QStringLiteral("cannot create a file in %1: %2").arg(info.absolutePath(), systemError(errno)));
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(pattern.constData());
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, systemError(code)));
    }
    return ok;
}

bool removeFile(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

bool isExecutableFile(const QString &path)
{
    return whyNotExecutableFile(path).isEmpty();
}

QString whyNotExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("is empty");
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0)
        return QStringLiteral("cannot be found (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    if (::access(native.constData(), X_OK) != 0)
        return QStringLiteral("is not executable");
    return {};
}

} // namespace nubo::PrivateFiles
