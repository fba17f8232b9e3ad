#include "audio/AudioSelfTest.h"
#include "screen/OverlaySelfTest.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The self-tests must run before any GUI application exists: they pick their own platform.
    if (const auto status = AudioSelfTest::runFromCommandLine(argc, argv))
        return *status;
    if (const auto status = OverlaySelfTest::runFromCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
