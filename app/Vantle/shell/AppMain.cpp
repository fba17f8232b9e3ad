#include "shell/AppMain.h"

#include "shell/AppDelegate.h"
#include "shell/DisplayLoss.h"
#include "shell/ExitHook.h"
#include "shell/ProcessHardening.h"
#include "shell/ShellStart.h"
#include "shell/SignalPipe.h"
#include "shell/SingleInstance.h"
#include "state/SettingsStore.h"

#include <QApplication>

namespace AppMain {

int run(int &argc, char **argv)
{
    // Before the application object: a signal from now on waits in the pipe for the delegate.
    SignalPipe::install();
    // Before the key, the token or any peer comes near the process.
    ProcessHardening::apply();
    ShellStart::choosePlatform();
    ShellStart::chooseSceneGraph();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        DisplayLoss::install();

    SingleInstance::Options instanceOptions;
    // A second start waiting for the first one still ends at once on a signal.
    instanceOptions.interruptDescriptor = SignalPipe::readDescriptor();
    SingleInstance instance(std::move(instanceOptions));
    if (const auto status = ShellStart::settleInstance(instance))
        return *status;
    // Only a start that goes on shows windows: a second start draws no icon.
    ShellStart::presentApplication();

    AppDelegate::Options options;
    options.state.settings = std::make_shared<vantle::FileSettingsStore>();
    AppDelegate delegate(std::move(options));
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::showPanel);
    QObject::connect(&delegate, &AppDelegate::stopping, &instance, &SingleInstance::stopListening);
    // Qt's X11 layer ends the process by itself when the display goes away, past the orderly stop:
    // a new start must not find this one's socket, nor its backend.
    ExitHook lostDisplay([&instance, &delegate] {
        instance.stopListening();
        delegate.state().stopBackendBlocking();
    });
    QObject::connect(&delegate, &AppDelegate::stopping, &delegate, [&lostDisplay] { lostDisplay.disarm(); });
    delegate.launch();
    const int status = QApplication::exec();
    // The delegate goes here, before the application object: the panel first, then the state,
    // whose editor bridge still sends its queued clear and close.
    return status;
}

} // namespace AppMain
