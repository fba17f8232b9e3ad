#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QUrl;

namespace vantle {

// How the setup wizard hands a page to the desktop. Only a string that parses strictly as an
// https address with a host is opened; anything else (another scheme, a file, script, a broken
// address) is dropped without a word. The desktop's sound settings open through the first known
// settings tool installed; none installed, none offered. Tests use FakeLinkOpener.
class LinkOpener
{
public:
    // A settings tool and the arguments that open its sound page.
    struct Tool
    {
        QString program; // absolute path
        QStringList arguments;
        bool operator==(const Tool &) const = default;
    };

    virtual ~LinkOpener();

    void open(const QString &link);
    // Looks at the disk on every call.
    std::optional<Tool> soundSettings() const;
    // Nothing when no tool is installed or it does not start.
    void openSoundSettings();

    // The address as it would be opened; none for anything but a strict https address.
    static std::optional<QUrl> httpsAddress(const QString &link);
    // The first of the known tools found in `folders`, the folders tried for each tool in turn.
    static std::optional<Tool> findSoundSettings(const QStringList &folders);
    // Where the provider's keys are created.
    static QString keyPage();

    // The desktop's, looking for tools in /usr/bin and /usr/local/bin.
    static LinkOpener &desktop();
    // The desktop's, looking for tools in `toolFolders` instead.
    static std::unique_ptr<LinkOpener> makeDesktop(QStringList toolFolders);

protected:
    explicit LinkOpener(QStringList toolFolders);
    virtual void openUrl(const QUrl &url) = 0;
    // No shell; false when the program could not start.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

private:
    QStringList m_toolFolders;
};

} // namespace vantle
