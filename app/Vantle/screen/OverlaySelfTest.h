#pragma once
// Renders the annotation drawing with four sample marks at three moments into PNG files in the
// support folder, so the look and timing of the marks can be checked without a tutor or a screen.

#include <QString>

#include <optional>

namespace OverlaySelfTest {

inline constexpr const char *kSwitch = "--overlay-selftest";

// Writes overlay-selftest-1.png ... -3.png into `folder` (created, with its missing parents, 0700). Never
// fails: a picture that cannot be made or written is left out. Needs a QGuiApplication.
void run(const QString &folder);
void run(); // into the support folder

// For the program's entry, before any application object exists: with the switch on the command
// line, runs the self-test on the offscreen platform, silently, and gives the exit status (0).
std::optional<int> runFromCommandLine(int &argc, char **argv);

} // namespace OverlaySelfTest
