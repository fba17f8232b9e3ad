/*
 * Renders a fixed list of preview scenes to numbered PNG files. Each scene gets its own state and
 * panel from stage(), time to come to rest in settle(), and a grab in capture(), strictly in that
 * order. The state works on an in-memory copy of the stored settings, and orbs are held at one
 * moment so that the time of the grab does not change how they look.
 */
#include "shell/UISelfTest.h"

#include "audio/LevelMeter.h"
#include "screen/PngFile.h"
#include "screen/SelfTestRun.h"
#include "shell/FloatingPanel.h"
#include "state/SettingsStore.h"
#include "views/orb/OrbItem.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/PrivateFiles.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>

#include <cmath>
#include <memory>

namespace UISelfTest {

namespace {

using Preview = vantle::AppState::PreviewScene;

// Runs a nested event loop instead of sleeping, so timers, loading and repaints go on meanwhile.
void wait(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// A tenth of a second of a loud tone: the meter reads it as full input.
QByteArray sampleInput()
{
    QByteArray bytes;
    bytes.reserve(2400 * 2);
    for (int i = 0; i < 2400; ++i) {
        const auto sample = static_cast<int16_t>(std::sin(i * 0.2) * 9000);
        // The low byte goes first. The unsigned form keeps the bit pattern of negative samples for
        // the split. At i = 1 the sample is 1788, 0x06fc, stored as fc 06.
        const auto bits = static_cast<uint16_t>(sample);
        bytes.append(char(bits & 0xff));
        bytes.append(char(bits >> 8));
    }
    return bytes;
}

void render(const Options &options, const vantle::SettingsStore &stored, const Scene &entry, int number)
{
    Stage staged = stage(entry, stored, options.folder);
    settle(staged, entry, options);
    const QImage picture = capture(staged);
    // A null grab or a folder that cannot be made skips this picture only; the number belongs to
    // the scene, so later files keep theirs.
    if (!picture.isNull() && nubo::PrivateFiles::ensureDirectory(options.folder))
        PngFile::writeAtomically(picture, options.folder + QStringLiteral("/ui-selftest-%1.png").arg(number));
    staged.panel->hide();
}

} // namespace

void holdOrbs(QQuickItem *item)
{
    // The walk follows the visual tree: items a Loader or a Repeater made need not be QObject
    // children of the root. The tick puts the fixed moment into the next paint at once.
    if (!item)
        return;
    if (auto *orb = qobject_cast<vantle::OrbItem *>(item)) {
        orb->setClock([] { return 0.0; });
        orb->tick();
    }
    for (QQuickItem *child : item->childItems())
        holdOrbs(child);
}

Stage stage(const Scene &entry, const vantle::SettingsStore &stored, const QString &supportFolder)
{
    vantle::AppState::Options stateOptions;
    stateOptions.settings = vantle::MemorySettingsStore::copyOf(stored);
    stateOptions.supportDirectory = supportFolder;
    Stage staged;
    // The panel below receives a raw pointer to this state, so the state must outlive it.
    // Returning the Stage moves the owning pointer, and the state's address stays the same.
    staged.state = std::make_unique<vantle::AppState>(stateOptions);
    staged.state->applyPreview(entry.scene, entry.compact);

    // No frame store: nothing restored or saved.
    staged.panel = std::make_unique<FloatingPanel>(
        QVariantMap { { QStringLiteral("state"), QVariant::fromValue(staged.state.get()) } }, FloatingPanel::Options {});
    staged.panel->setGeometry(kFrame);
    staged.panel->apply(entry.compact, false);
    // Held before show(), so the orbs present by now never start from a running clock.
    holdOrbs(staged.panel->frameItem());
    staged.panel->show();
    return staged;
}

void settle(const Stage &staged, const Scene &entry, const Options &options)
{
    // The live conversation, full or compact, is fed the same input level before each of its short
    // waits; the other scenes get one plain wait.
    if (entry.scene != Preview::liveConversation) {
        wait(options.settle);
        return;
    }
    const float level = LevelMeter::level(sampleInput());
    for (int step = 0; step < options.inputSteps; ++step) {
        staged.state->meter()->setInputLevel(level);
        wait(options.inputStep);
    }
}

QImage capture(const Stage &staged)
{
    // Orbs a step's Loader made during the wait are held too.
    holdOrbs(staged.panel->frameItem());
    return staged.panel->grabWindow();
}

// The order fixes the file names: the first scene becomes ui-selftest-1.png, the last
// ui-selftest-8.png. A scene inserted in the middle renumbers those after it. The flag is the
// compact mode.
const std::array<Scene, 8> &scenes()
{
    static const std::array<Scene, 8> list { {
        { Preview::liveConversation, false },
        { Preview::noEditor, false },
        { Preview::proposedEdit, false },
        { Preview::liveConversation, true },
        { Preview::noEditor, true },
        { Preview::setupLanguage, false },
        { Preview::setupLevel, false },
        { Preview::setupKey, false },
    } };
    return list;
}

void run(const Options &options, const vantle::SettingsStore &stored)
{
    int number = 1;
    for (const Scene &entry : scenes())
        render(options, stored, entry, number++);
}

std::optional<int> runFromCommandLine(int &argc, char **argv)
{
    // Without the switch the caller gets nothing and goes on with a normal start; a value is the
    // exit status.
    if (!SelfTestRun::requested(argc, argv, kSwitch))
        return std::nullopt;
    SelfTestRun::silenceProcess();
    // Has to precede the application object, which loads its platform plugin while it is
    // constructed.
    SelfTestRun::useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const vantle::FileSettingsStore stored;
    run({ .folder = nubo::AppPaths::supportDirectory() }, stored);
    return 0;
}

} // namespace UISelfTest
