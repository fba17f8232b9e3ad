// The setup wizard's later steps offscreen. (a) The editor step shown while 1,000 notices arrive,
// a rendered frame after each, against the same notices on the last step, where nothing reads the
// installer; both over the real installer's check on a fake tree of editor tools. The software
// renderer repaints only what changed, so each frame marks the whole wizard changed (an opacity no
// one can see): both sides then paint all of it, and the difference is the step's own work. The
// two sides alternate in chunks, so a busy machine weighs on both alike. (b) One microphone request against
// a bare open and close of the same input.

#include "DiskInstallState.h"
#include "FakeEditorTree.h"
#include "FakeLinkOpener.h"
#include "RunTask.h"
#include "ViewBench.h"
#include "audio/MicAccess.h"
#include "theme/QmlModule.h"
#include "views/SetupVM.h"

#include <QApplication>
#include <QAudioSource>
#include <QMediaDevices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kNotices = 1000;
constexpr int kChunk = 100;
constexpr int kProbeRounds = 5;

using vantle::views_testing::elapsedNs;
using vantle::views_testing::median;

using vantle::views_testing::g_sink;

using vantle::views_testing::settlePosted;

// One wizard at one step in its own window, over its own state.
class Wizard
{
public:
    // `tree` null: the installer's answer comes from memory instead of the disk.
    Wizard(QQmlEngine &engine, const FakeEditorTree *tree, vantle::SetupStep step)
        : m_state(tree ? std::make_unique<DiskInstallState>(*tree) : std::make_unique<FakeAppState>())
    {
        m_state->setPreviewSetupStep(static_cast<int>(step));
        m_state->setSetupComplete(false);
        QQmlComponent component(&engine);
        component.setData("import Vantle\nSetupView {}", QUrl(u"qrc:/bench/Wizard.qml"_s));
        m_made = vantle::views_testing::make(component, { { u"state"_s, QVariant::fromValue<QObject *>(m_state.get()) } });
        if (auto *model = m_made->findChild<vantle::SetupVM *>())
            model->setLinkOpener(&m_links);
        m_window.resize(360, 560);
        m_root = qobject_cast<QQuickItem *>(m_made.get());
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        m_window.show();
        frame();
    }
    ~Wizard() { m_root->setParentItem(nullptr); }

    void notices(int from, int count)
    {
        for (int i = from; i < from + count; ++i) {
            m_state->setNotice(u"The extension is installed in VS Code (%1)."_s.arg(i));
            settlePosted();
            m_root->setOpacity(i % 2 ? 1.0 : 0.999);
            frame();
        }
    }

private:
    void frame() { g_sink = g_sink + m_window.grabWindow().width(); }

    std::unique_ptr<FakeAppState> m_state;
    FakeLinkOpener m_links;
    std::unique_ptr<QObject> m_made;
    QQuickItem *m_root = nullptr;
    QQuickWindow m_window;
};

void noticeFrames(QQmlEngine &engine, const FakeEditorTree &tree)
{
    Wizard editor(engine, &tree, vantle::SetupStep::Editor);
    Wizard done(engine, &tree, vantle::SetupStep::Done);
    Wizard inMemory(engine, nullptr, vantle::SetupStep::Editor);
    editor.notices(0, kChunk); // warm up: glyph caches
    done.notices(0, kChunk);
    inMemory.notices(0, kChunk);
    double editorNs = 0, doneNs = 0, inMemoryNs = 0;
    std::vector<double> ratios;
    for (int from = 0; from < kNotices; from += kChunk) {
        const double e = elapsedNs([&] { editor.notices(from, kChunk); });
        const double d = elapsedNs([&] { done.notices(from, kChunk); });
        inMemoryNs += elapsedNs([&] { inMemory.notices(from, kChunk); });
        editorNs += e;
        doneNs += d;
        ratios.push_back(e / d);
    }
    std::printf("(a) %d notices, a frame after each: editor step %.1f ms, last step %.1f ms, ratio %.2f "
                "(median of chunks %.2f; target <= 1.3)\n",
        kNotices, editorNs / 1e6, doneNs / 1e6, editorNs / doneNs, median(ratios));
    std::printf("    the editor step with the installer answering from memory: %.1f ms, ratio %.2f to the last "
                "step (the disk check's share: %.2f)\n",
        inMemoryNs / 1e6, inMemoryNs / doneNs, (editorNs - inMemoryNs) / doneNs);
}

void probe()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        std::printf("(b) no audio input: the microphone request is not measured\n");
        return;
    }
    const vantle::MicAccess access;
    std::vector<double> requests, bare;
    int granted = 0;
    for (int r = 0; r < kProbeRounds; ++r) {
        requests.push_back(elapsedNs([&] { granted += runTask(access.request()) == vantle::MicStatus::Granted; }));
        bare.push_back(elapsedNs([&] {
            QAudioSource source(device, device.preferredFormat());
            QIODevice *input = source.start();
            g_sink = g_sink + (input != nullptr);
            source.stop();
        }));
        settlePosted();
    }
    std::printf("(b) microphone request %.1f ms (%d of %d heard it), bare open and close of the same input "
                "%.1f ms, ratio %.2f\n",
        median(requests) / 1e6, granted, kProbeRounds, median(bare) / 1e6, median(requests) / median(bare));
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    FakeEditorTree tree;
    if (!tree.valid() || !tree.tool(tree.home + u"/.local/bin/code"_s)) {
        std::fprintf(stderr, "cannot make the fake editor tree\n");
        return 1;
    }
    QQmlEngine engine;
    vantle::prepareQmlEngine(engine);
    noticeFrames(engine, tree);
    probe();
    return 0;
}
