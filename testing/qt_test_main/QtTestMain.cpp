// Main for tests that need a Qt application object. Listing tests (ctest's discovery) runs
// without a display, so the application is only created when tests actually run.
#include <QApplication>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <dirent.h>

namespace {

// Whether PulseAudio's client library runs its threaded main loop (libpulse names that thread
// "threaded-ml") in this process: Qt Multimedia's PulseAudio engine starts one and keeps it to
// the process's end.
bool pulseAudioEngineRuns()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "threaded-ml") {
            found = true;
            break;
        }
    }
    ::closedir(tasks);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    }
    const char *label = std::getenv("NUBO_TEST_LABEL");
    if (label && std::strcmp(label, "qt") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_QUICK_BACKEND", "software", 0);
        // The same fonts on every machine: renders and text metrics do not depend on what else is installed.
        setenv("FONTCONFIG_FILE", NUBO_TEST_FONTCONFIG, 1);
    }
    ::testing::InitGoogleMock(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    const int status = RUN_ALL_TESTS();
    app.reset();
    // Qt Multimedia's PulseAudio engine is a global torn down after main returns; on a loaded
    // machine that teardown now and then trips libpulse's own assertion (`io_events_please_scan
    // == 0`, in its main loop's teardown) and aborts a program whose tests all passed. Only a
    // program that started that engine skips the exit-time teardown; every other one ends
    // normally, so a fault at exit (a thread left running, a static destructor, a plugin's
    // unload) still fails it.
    if (pulseAudioEngineRuns()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
