/*
 * Works out where the app keeps its data and where its shipped programs and files lie. The
 * candidate lists are built from the running executable's folder, and the find functions walk them
 * in order and return the first usable entry. Nothing is cached, so a call sees the environment
 * and the files as they are at that moment.
 */
#include "AppPaths.h"

#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace nubo::AppPaths {
namespace {

// An empty or relative HOME is passed over for the passwd entry of the real user id. getpwuid
// returns static storage, so the path is copied out at once.
QString homeDirectory()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return QString::fromLocal8Bit(home);
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QStringLiteral("/");
}

} // namespace

QString supportDirectory()
{
    // The XDG base-directory rules say a relative value is invalid and must be ignored.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    QString base;
    if (dataHome && dataHome[0] == '/')
        base = QString::fromLocal8Bit(dataHome);
    else
        base = homeDirectory() + QStringLiteral("/.local/share");
    // With a home of "/" the joined text begins with two slashes; cleanPath folds it to
    // "/.local/share/Vantle".
    return QDir::cleanPath(base + QStringLiteral("/Vantle"));
}

QString executableDirectory()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(exe).absolutePath();
}

QStringList programCandidates(const QString &name)
{
    const QString dir = executableDirectory();
    // For an executable in /usr/bin the first entry becomes /usr/lib/vantle/<name>. cleanPath
    // works on the text alone, so entries need not exist.
    return {
        QDir::cleanPath(dir + QStringLiteral("/../lib/vantle/") + name),
        QDir::cleanPath(dir + QStringLiteral("/") + name),
        // The build tree: the app is build/<preset>/app/Vantle/vantle, the backend build/<preset>/backend/.
        QDir::cleanPath(dir + QStringLiteral("/../../backend/") + name),
    };
}

QStringList resourceCandidates(const QString &name)
{
    const QString dir = executableDirectory();
    return {
        QDir::cleanPath(dir + QStringLiteral("/../share/vantle/") + name),
        QDir::cleanPath(dir + QStringLiteral("/") + name),
    };
}

QString findProgram(const QString &name)
{
    for (const QString &candidate : programCandidates(name)) {
        if (PrivateFiles::isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

QString findResource(const QString &name)
{
    for (const QString &candidate : resourceCandidates(name)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace nubo::AppPaths
