#pragma once
// The install of this build, for the install's tests: `cmake --install` into a folder of the
// test's own, what lies under a folder, and the desktop entry's keys.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

#include <string>

namespace installrig {

// The layout an install of the app lays out under its prefix: folders end with '/'.
inline const QStringList kBundle = {
    "bin/",
    "bin/vantle",
    "lib/",
    "lib/vantle/",
    "lib/vantle/nubo-backend",
    "share/",
    "share/applications/",
    "share/applications/vantle.desktop",
    "share/icons/",
    "share/icons/hicolor/",
    "share/icons/hicolor/256x256/",
    "share/icons/hicolor/256x256/apps/",
    "share/icons/hicolor/256x256/apps/vantle.png",
    "share/icons/hicolor/48x48/",
    "share/icons/hicolor/48x48/apps/",
    "share/icons/hicolor/48x48/apps/vantle.png",
    "share/icons/hicolor/scalable/",
    "share/icons/hicolor/scalable/apps/",
    "share/icons/hicolor/scalable/apps/vantle.svg",
    "share/vantle/",
};

struct ToolRun
{
    bool finished = false;
    int status = -1;
    QString output; // standard output and standard error
};

inline ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
    const QString &workingDirectory = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    run.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    run.status = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll());
    if (!run.finished)
        process.kill();
    return run;
}

// `cmake --install` of this build under `prefix`.
inline ToolRun installInto(const QString &prefix)
{
    // Stripped, as scripts/install does: a tenth of the size, and the same files.
    return runTool(QStringLiteral(NUBO_CMAKE), { "--install", NUBO_BUILD_DIR, "--prefix", prefix, "--strip" });
}

// Every path under `root`, relative to it, sorted; folders end with '/'.
inline QStringList treeOf(const QString &root)
{
    QStringList paths;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        paths << base.relativeFilePath(path) + (info.isDir() && !info.isSymLink() ? "/" : "");
    }
    paths.sort();
    return paths;
}

// A list of paths one to a line, as a failed comparison shows it.
inline std::string listing(const QStringList &paths)
{
    return paths.join('\n').toStdString();
}

// The keys of a desktop entry's [Desktop Entry] group, with their values as written.
inline QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith('['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains('=') && !line.startsWith('#'))
            keys.insert(line.section('=', 0, 0).trimmed(), line.section('=', 1));
    }
    return keys;
}

inline bool isExecutable(const QString &path)
{
    return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace installrig
