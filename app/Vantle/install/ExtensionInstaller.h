#pragma once
// Puts the bundled editor extension (vantle.vsix) into every VS Code-family editor found on this
// computer, through each editor's own command-line tool. Tools are looked for at fixed absolute
// paths only (no $PATH search, no shell) and run one at a time.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace vantle {

class ExtensionInstaller
{
public:
    struct Editor
    {
        QString name; // as the learner reads it in the success notice
        QString folder; // the editor's install folder under /usr/share, /opt or ~/.local/share
        QStringList commands; // file names of its command-line tool, tried in order
    };
    struct FoundEditor
    {
        Editor editor;
        QString cli; // absolute path of the tool
    };
    struct Outcome
    {
        bool installed = false;
        QStringList names; // editors whose tool succeeded, in table order (installed only)
        QString message; // what to show (failed only)
        static Outcome success(QStringList names) { return { true, std::move(names), {} }; }
        static Outcome failure(QString message) { return { false, {}, std::move(message) }; }
    };
    // Where to look. Tests point these at a fake tree.
    struct Layout
    {
        QString root; // prefixed to the system folders ("" = the real ones)
        QString home; // the learner's home folder
        QStringList packageCandidates; // where vantle.vsix may be; the first that is a file is used
        std::chrono::milliseconds toolTimeout { 120000 };
    };

    static Layout systemLayout();
    explicit ExtensionInstaller(Layout layout = systemLayout());

    // The supported editors, in the order they are searched, run and named.
    static const std::vector<Editor> &knownEditors();
    // Every place the editor's tool may be, in the order tried.
    QStringList candidatePaths(const Editor &editor) const;

    // The folder of the first place vantle.vsix may be: where a learner puts the package so that it
    // can be installed. Empty when the layout names no place.
    QString packageFolder() const;
    // These look at the file system on every call.
    std::optional<QString> bundledVSIX() const;
    std::vector<FoundEditor> installedEditors() const;
    bool canInstall() const;

    // Runs every found tool with "--install-extension <vsix> --force". Never fails; the failure
    // texts are those of the language current when it starts. A call while another install runs
    // ends at once with the "could not run" outcome.
    QCoro::Task<Outcome> install() const;

private:
    Layout m_layout;
};

} // namespace vantle
