#pragma once
// Renders the panel in eight sample scenes into PNG files in the support folder, so its look can be
// checked without a backend, an editor, a key or a microphone. Every scene gets a sample state of
// its own on an in-memory copy of the learner's settings, which are never written.

#include "state/AppState.h"

#include <QRect>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

class QQuickItem;

namespace vantle {
class SettingsStore;
}

namespace UISelfTest {

inline constexpr const char *kSwitch = "--ui-selftest";
// Where a full picture's panel stands before its mode is applied.
inline constexpr QRect kFrame { 80, 80, 340, 560 };

struct Scene
{
    vantle::AppState::PreviewScene scene;
    bool compact = false;
};
// In the order of the files' numbers, from 1.
const std::array<Scene, 8> &scenes();

struct Options
{
    QString folder; // the pictures' folder, created (0700) when missing
    // How long a scene settles before its capture, and the sample input's pace.
    std::chrono::milliseconds settle { 700 };
    std::chrono::milliseconds inputStep { 40 };
    int inputSteps = 12;
};

// Every orb under `root` drawn at the moment 0 from now on, so two runs give the same pictures.
void holdOrbs(QQuickItem *root);

// Writes ui-selftest-1.png ... -8.png. A picture that cannot be made or written is left out; the
// run itself never fails. Needs a QGuiApplication.
void run(const Options &options, const vantle::SettingsStore &stored);

// For the program's entry, before any application object exists: with the switch on the command
// line, runs the self-test offscreen with software rendering, silently, into the support folder,
// and gives the exit status (0).
std::optional<int> runFromCommandLine(int &argc, char **argv);

} // namespace UISelfTest
