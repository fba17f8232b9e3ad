#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The `--audio-selftest` diagnostic: probes the default devices, runs a short capture-and-play
// through AudioIO and writes what it found to audio-selftest.log in the support folder.
namespace AudioSelfTest {

// Runs the whole test on the calling thread (which needs a Qt application object), writes the
// log and returns its lines. Never throws; every failure becomes a line.
QStringList run();

// Where run() writes the log.
QString logPath();

// For the program's entry, before any application object exists: with `--audio-selftest` on the
// command line, runs the test on a core application (no display needed), silently, and gives the
// exit status (0).
std::optional<int> runFromCommandLine(int &argc, char **argv);

} // namespace AudioSelfTest
