/*
 * Filters links and finds a sound settings program, leaving the actual launch to two virtual
 * functions. open() passes a link to openUrl() once httpsAddress() accepts it; openSoundSettings()
 * searches the folders given at construction and passes the hit to startDetached(). Links and
 * tools that don't qualify end without a call.
 */
#include "views/LinkOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifndef VANTLE_KEY_PAGE
// A build may define its own page. It has to be a string literal, because keyPage() puts it into
// QStringLiteral.
#define VANTLE_KEY_PAGE "https://platform.openai.com/api-keys"
#endif

namespace vantle {

namespace {

struct KnownTool
{
    const char *program;
    QStringList arguments;
};

// In order of preference: GNOME's, KDE's, then the sound server's own mixer.
const std::vector<KnownTool> &knownTools()
{
    static const std::vector<KnownTool> tools = {
        { "gnome-control-center", { QStringLiteral("sound") } },
        { "systemsettings", { QStringLiteral("kcm_pulseaudio") } },
        { "pavucontrol", {} },
    };
    return tools;
}

} // namespace

LinkOpener::LinkOpener(QStringList toolFolders)
    : m_toolFolders(std::move(toolFolders))
{ }

LinkOpener::~LinkOpener() = default;

std::optional<QUrl> LinkOpener::httpsAddress(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void LinkOpener::open(const QString &link)
{
    if (const std::optional<QUrl> url = httpsAddress(link))
        openUrl(*url);
}

std::optional<LinkOpener::Tool> LinkOpener::findSoundSettings(const QStringList &folders)
{
    // Tools form the outer loop, so preference beats folder order: with pavucontrol in the first
    // folder and gnome-control-center in the second, the latter is returned.
    for (const KnownTool &tool : knownTools()) {
        for (const QString &folder : folders) {
            const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(tool.program)));
            // A directory can carry the execute permission too, hence both tests.
            if (file.isFile() && file.isExecutable())
                return Tool { file.absoluteFilePath(), tool.arguments };
        }
    }
    return std::nullopt;
}

std::optional<LinkOpener::Tool> LinkOpener::soundSettings() const
{
    return findSoundSettings(m_toolFolders);
}

void LinkOpener::openSoundSettings()
{
    // A tool that fails to start leaves nothing to tell the learner: the step looks as before.
    if (const std::optional<Tool> tool = soundSettings())
        startDetached(tool->program, tool->arguments);
}

QString LinkOpener::keyPage()
{
    return QStringLiteral(VANTLE_KEY_PAGE);
}

} // namespace vantle
