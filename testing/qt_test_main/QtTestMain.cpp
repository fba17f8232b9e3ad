// Main for tests that need a Qt application object. Listing tests (ctest's discovery) runs
// without a display, so the application is only created when tests actually run.
#include <QApplication>
#include <gmock/gmock.h>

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
    return RUN_ALL_TESTS();
}
