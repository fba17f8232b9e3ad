#pragma once

#include "install/ExtensionInstaller.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

// A temporary tree for the extension installer: <root>/usr/..., <root>/home, the package at
// `package` (written by the constructor), and tools that are small scripts logging their path,
// arguments and standard input to `log` (and "overlap" when two run at once).
class FakeEditorTree
{
public:
    FakeEditorTree();

    bool valid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    // `root` and `home` of the tree, the package after a missing candidate.
    vantle::ExtensionInstaller::Layout layout(
        std::chrono::milliseconds toolTimeout = std::chrono::milliseconds(120000)) const;
    vantle::ExtensionInstaller installer(
        std::chrono::milliseconds toolTimeout = std::chrono::milliseconds(120000)) const;

    // Writes a file, making its folders; false when it cannot.
    [[nodiscard]] static bool write(const QString &path, const QByteArray &content, bool executable = false);
    // A tool that logs its run, then runs `body` (shell).
    [[nodiscard]] bool tool(const QString &path, const QByteArray &body = "exit 0") const;
    // The logged lines so far.
    QStringList calls() const;

    QString root, home, log, package;

private:
    QTemporaryDir m_dir;
};
