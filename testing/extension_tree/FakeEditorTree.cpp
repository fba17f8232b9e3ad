#include "FakeEditorTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FakeEditorTree::FakeEditorTree()
{
    root = m_dir.path() + QStringLiteral("/root");
    home = m_dir.path() + QStringLiteral("/home");
    log = m_dir.path() + QStringLiteral("/calls.log");
    package = m_dir.path() + QStringLiteral("/share/vantle/vantle.vsix");
    if (m_dir.isValid() && !write(package, "PK"))
        m_dir.remove();
}

vantle::ExtensionInstaller::Layout FakeEditorTree::layout(std::chrono::milliseconds toolTimeout) const
{
    return { root, home, { m_dir.path() + QStringLiteral("/missing/vantle.vsix"), package }, toolTimeout };
}

vantle::ExtensionInstaller FakeEditorTree::installer(std::chrono::milliseconds toolTimeout) const
{
    return vantle::ExtensionInstaller(layout(toolTimeout));
}

bool FakeEditorTree::write(const QString &path, const QByteArray &content, bool executable)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    // A short write counts as a failure, just like a file that does not open.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool FakeEditorTree::tool(const QString &path, const QByteArray &body) const
{
    // Single quotes keep a path with spaces as one word in the shell.
    const QByteArray quoted = "'" + log.toUtf8() + "'";
    const QByteArray lock = "'" + log.toUtf8() + ".lock'";
    // A run of /x/code with --list and no input logs "/x/code|--list|/dev/null". The body comes
    // last, so its exit status is the tool's.
    return write(path,
        "#!/bin/sh\n"
        "if [ -e " + lock + " ]; then echo overlap >> " + quoted + "; fi\n"
        "touch " + lock + "\n"
        "echo \"$0|$*|$(readlink /proc/self/fd/0)\" >> " + quoted + "\n"
        "rm -f " + lock + "\n" + body + "\n",
        true);
}

QStringList FakeEditorTree::calls() const
{
    QFile file(log);
    // No log file yet means that no tool has run, which gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
