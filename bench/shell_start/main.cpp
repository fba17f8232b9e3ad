// Prints, for this machine and this run, the median over alternating spawns of `vantle` and of a
// bare Qt Quick view (each on an Xvfb of its own):
//  - spawn until a pixel of the window reads Theme.base on the X server;
//  - VmRSS of the program itself (the backend child excluded) after 5 s idle;
// each with its ratio to the bare view, for two starts of `vantle`: the first one (a fresh home
// every round, no key: the setup wizard) and a later one (a home with a key and setup complete:
// the main panel, booted to idle on the fake backend). Each start has its own probe point, one
// that its view paints in Theme.base.
// Arguments: [rounds, default 5] [path of the vantle to measure, default the built one].
#include "LearnerHome.h"
#include "PrivateDisplay.h"
#include "ProcessReadings.h"
#include "shell/PanelGeometry.h"
#include "theme/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Targets the start should keep, as ratios to the bare view.
constexpr double kFrameTarget = 2.0;
constexpr double kMemoryTarget = 2.5;

QRect defaultFrame()
{
    return PanelGeometry::defaultFrame(PanelGeometry::kFullDefault, QRect(0, 0, kWidth, kHeight));
}

// Points of the panel's default frame clear of every button and text of the view that shows
// there: the wizard's bottom-left corner, and the main panel's empty space above the
// composer.
QPoint wizardProbe()
{
    return defaultFrame().bottomLeft() + QPoint(20, -20);
}

QPoint mainPanelProbe()
{
    return defaultFrame().topLeft() + QPoint(20, 470);
}

bool pixelIsBase(xcb_connection_t *connection, xcb_window_t root, QPoint at)
{
    auto cookie = xcb_get_image(
        connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr);
    if (!reply)
        return false;
    bool same = false;
    if (xcb_get_image_data_length(reply) >= 4) {
        const uint8_t *data = xcb_get_image_data(reply);
        const QColor base = vantle::Theme::base;
        // 24-bit depth in 32-bit pixels, little-endian: blue, green, red.
        same = std::abs(data[2] - base.red()) <= 1 && std::abs(data[1] - base.green()) <= 1
            && std::abs(data[0] - base.blue()) <= 1;
    }
    std::free(reply);
    return same;
}

struct Sample
{
    double firstFrameMs = 0;
    double residentMb = 0;
};

// `otherView`, when given, is a point that the other view paints in Theme.base and this one does
// not: a start that shows the wrong view gives no sample.
std::optional<Sample> measure(const char *program, const QTemporaryDir &home, QPoint probe,
    std::optional<QPoint> otherView = std::nullopt)
{
    PrivateDisplay display(kWidth, kHeight);
    if (!display.ok())
        return std::nullopt;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    const std::string data = home.path().toStdString() + "/data";
    const std::string config = home.path().toStdString() + "/config";
    const std::string runtime = home.path().toStdString() + "/runtime";
    QDir().mkpath(QString::fromStdString(runtime));
    QFile::setPermissions(
        QString::fromStdString(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The child's own folders and no keyring; the rest of this environment as it is.
    const auto replaced = [](const std::string &entry) {
        for (const char *name : { "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=",
                 "QT_QPA_PLATFORM=", "DBUS_SESSION_BUS_ADDRESS=", "WAYLAND_DISPLAY=" }) {
            if (entry.rfind(name, 0) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        if (!replaced(*entry))
            variables.emplace_back(*entry);
    }
    variables.push_back("XDG_DATA_HOME=" + data);
    variables.push_back("XDG_CONFIG_HOME=" + config);
    variables.push_back("XDG_RUNTIME_DIR=" + runtime);
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
    variables.push_back(std::string("VANTLE_BACKEND=") + NUBO_FAKE_BACKEND);
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::string path = program;
    char *argv[] = { path.data(), nullptr };
    pid_t pid = 0;
    const auto begin = Clock::now();
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    std::optional<Sample> sample;
    while (Clock::now() - begin < 30s) {
        if (pixelIsBase(connection, root, probe)) {
            sample = Sample { std::chrono::duration<double, std::milli>(Clock::now() - begin).count(), 0 };
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    if (sample) {
        std::this_thread::sleep_for(5s);
        sample->residentMb = testsupport::residentMegabytes(pid);
        if (otherView && pixelIsBase(connection, root, *otherView))
            sample.reset();
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    xcb_disconnect(connection);
    return sample;
}

// One kind of start: its home for the round and the probe its view paints.
struct Start
{
    const char *name;
    std::function<std::unique_ptr<QTemporaryDir>()> home;
    QPoint probe;
    std::optional<QPoint> otherView;
    std::vector<double> frame, memory;
};

std::unique_ptr<QTemporaryDir> freshHome()
{
    return std::make_unique<QTemporaryDir>();
}

// A learner who finished setup.
std::unique_ptr<QTemporaryDir> setUpHome()
{
    return benchhome::learnerHome("{\n    \"setupComplete\": true\n}\n");
}

void report(const char *what, const char *unit, double value, double base, double target)
{
    const double ratio = value / base;
    std::printf("  %-28s %9.1f %s   bare view %9.1f %s   ratio %5.2f (target <= %.1f%s)\n", what, value, unit,
        base, unit, ratio, target, ratio <= target ? "" : ", MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Another build of the app to measure, such as an older one, against the same bare view.
    const std::string program = argc > 2 ? argv[2] : VANTLE_PROGRAM;

    // The later start reuses its home: every start after the first finds setup complete.
    std::unique_ptr<QTemporaryDir> laterHome = setUpHome();
    if (!laterHome) {
        std::fprintf(stderr, "shell_start: no key or settings file\n");
        return 1;
    }
    Start starts[] = {
        { "first start (setup wizard)", freshHome, wizardProbe(), std::nullopt, {}, {} },
        // The wizard's probe falls on the main panel's composer.
        { "later start (main panel)", nullptr, mainPanelProbe(), wizardProbe(), {}, {} },
    };
    QTemporaryDir bareHome;
    std::vector<double> bareFrame, bareMemory;
    for (int round = 0; round < rounds; ++round) {
        const auto bare = measure(BARE_VIEW_PROGRAM, bareHome, wizardProbe());
        if (!bare) {
            std::fprintf(stderr, "shell_start: round %d: the bare view drew nothing\n", round + 1);
            return 1;
        }
        bareFrame.push_back(bare->firstFrameMs);
        bareMemory.push_back(bare->residentMb);
        for (Start &start : starts) {
            const std::unique_ptr<QTemporaryDir> ownHome = start.home ? start.home() : nullptr;
            const auto shell
                = measure(program.c_str(), ownHome ? *ownHome : *laterHome, start.probe, start.otherView);
            if (!shell) {
                std::fprintf(stderr, "shell_start: round %d: the %s drew no panel or the wrong view\n",
                    round + 1, start.name);
                return 1;
            }
            start.frame.push_back(shell->firstFrameMs);
            start.memory.push_back(shell->residentMb);
        }
    }
    std::printf("%d spawns of each, alternating\n", rounds);
    for (const Start &start : starts) {
        std::printf("%s\n", start.name);
        report("spawn to first panel pixel", "ms", median(start.frame), median(bareFrame), kFrameTarget);
        report("VmRSS after 5 s idle", "MB", median(start.memory), median(bareMemory), kMemoryTarget);
    }
    return 0;
}
