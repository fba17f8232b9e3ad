/*
 * Implements the link opener's two launch hooks with Qt's desktop services and detached processes.
 */
#include "views/LinkOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace vantle {

namespace {

class DesktopLinkOpener final : public LinkOpener
{
public:
    explicit DesktopLinkOpener(QStringList toolFolders)
        : LinkOpener(std::move(toolFolders))
    { }

protected:
    void openUrl(const QUrl &url) override { QDesktopServices::openUrl(url); }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

} // namespace

LinkOpener &LinkOpener::desktop()
{
    // Built at the first call and shared by later ones until the program exits.
    static DesktopLinkOpener opener({ QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin") });
    return opener;
}

// Each call gives the caller its own opener with its own tool folders, separate from the shared
// one.
std::unique_ptr<LinkOpener> LinkOpener::makeDesktop(QStringList toolFolders)
{
    return std::make_unique<DesktopLinkOpener>(std::move(toolFolders));
}

} // namespace vantle
