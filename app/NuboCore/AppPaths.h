#pragma once

#include <QString>
#include <QStringList>

namespace nubo {

// Where the app keeps its own files and where it finds the programs and files it ships with.
namespace AppPaths {

// `$XDG_DATA_HOME/Vantle`, or `~/.local/share/Vantle` when that variable is unset or not absolute.
// Computing the path creates nothing.
QString supportDirectory();

// The folder of the running executable (from /proc/self/exe), without a trailing slash.
QString executableDirectory();

// Where a program shipped with the app may be, in the order to try: installed
// (`<exe>/../lib/vantle/<name>`), beside the executable, and the build tree's backend folder.
QStringList programCandidates(const QString &name);
// Where a data file shipped with the app may be: installed (`<exe>/../share/vantle/<name>`), then
// beside the executable.
QStringList resourceCandidates(const QString &name);
// The first candidate that is a regular file (and, for programs, executable); empty when none is.
QString findProgram(const QString &name);
QString findResource(const QString &name);

} // namespace AppPaths
} // namespace nubo
