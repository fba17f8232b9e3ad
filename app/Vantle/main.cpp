#include "screen/OverlaySelfTest.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The self-test must run before any GUI application exists: it picks its own platform.
    if (const auto status = OverlaySelfTest::runFromCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
