// Main for tests that need a Qt application object. Listing tests (ctest's discovery) runs
// without a display, so the application is only created when tests actually run.
#include <QApplication>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    // == 0`) and aborts a binary whose tests all passed. Everything the tests own is gone by
    // now, so the result is reported without the libraries' exit-time teardown.
    std::fflush(nullptr);
    std::_Exit(status);
}
