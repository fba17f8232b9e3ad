#pragma once

#include <QDir>
#include <QString>

namespace vantle {

// A folder as the learner reads it in a note: the home folder and what lies under it start with
// "~"; anything else, and every path when the home is the root, stays as it is.
QString shownPath(const QString &path, const QString &home = QDir::homePath());

} // namespace vantle
