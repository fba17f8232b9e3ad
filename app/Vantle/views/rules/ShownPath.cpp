/*
 * Shortens paths by comparing text with the cleaned home folder.
 */
#include "views/rules/ShownPath.h"

namespace vantle {

QString shownPath(const QString &path, const QString &home)
{
    const QString cleanHome = QDir::cleanPath(home);
    if (home.isEmpty() || cleanHome == QStringLiteral("/"))
        return path;
    if (path == cleanHome)
        return QStringLiteral("~");
    // The added slash keeps /home/user2 from matching /home/user.
    if (path.startsWith(cleanHome + u'/'))
        return u'~' + path.sliced(cleanHome.size());
    return path;
}

} // namespace vantle
