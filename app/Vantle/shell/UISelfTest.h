#pragma once
// Renders the panel in eight sample scenes into PNG files in the support folder, so its look can be
// checked without a backend, an editor, a key or a microphone. Every scene gets a sample state of
// its own on an in-memory copy of the learner's settings, which are never written.

#include "shell/FloatingPanel.h"
#include "state/AppState.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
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

// One scene on screen: its sample state and the panel over it. The panel is declared last, so it
// goes before the state it shows.
struct Stage
{
    std::unique_ptr<vantle::AppState> state;
    std::unique_ptr<FloatingPanel> panel;
};
// A sample state on an in-memory copy of `stored`, and its panel at its place, shown.
Stage stage(const Scene &entry, const vantle::SettingsStore &stored, const QString &supportFolder);
// The scene's wait before its capture: the sample input for a live conversation, else a pause.
void settle(const Stage &staged, const Scene &entry, const Options &options);
// The picture of the whole panel, every orb at the moment 0; null when none could be taken.
QImage capture(const Stage &staged);

// Writes ui-selftest-1.png ... -8.png. A picture that cannot be made or written is left out; the
// run itself never fails. Needs a QGuiApplication.
void run(const Options &options, const vantle::SettingsStore &stored);

// For the program's entry, before any application object exists: with the switch on the command
// line, runs the self-test offscreen with software rendering, silently, into the support folder,
// and gives the exit status (0).
std::optional<int> runFromCommandLine(int &argc, char **argv);

} // namespace UISelfTest
