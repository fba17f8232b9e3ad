// (a) The first frame of 200 choice rows offscreen, against 200 bare Rectangle + Text pairs in the
// same layout. (b) One state change through the status view model to the re-laid-out status text,
// against changing a plain QML string bound to the same text. The two sides of each alternate in
// every round, so that a busy machine weighs on both alike.

#include "BenchTiming.h"
#include "FakeAppState.h"
#include "theme/QmlModule.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 15;
// An even count, so a run that starts by leaving the second state also ends in it (i = 499 picks
// index 1). The first change of the next run is then a real one too; with an odd count it would
// set the value already there.
constexpr int kChanges = 500;

using vantle::views_testing::elapsedNs;
using vantle::views_testing::median;

// Results are written here so that the reads of widths inside the timed loops count as used and
// cannot be dropped.
volatile qreal g_sink = 0;

// Never returns null: a component that fails to build prints its errors and ends the process with
// 1, so callers use the result unchecked. The caller owns the object.
std::unique_ptr<QObject> make(QQmlComponent &component, const QVariantMap &initial = {})
{
    std::unique_ptr<QObject> made(component.createWithInitialProperties(initial));
    if (!made) {
        for (const QQmlError &error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    return made;
}

void firstFrames(QQmlEngine &engine)
{
    QQmlComponent rows(&engine);
    rows.setData(R"(
        import QtQuick
        import Vantle
        Flow {
            width: 1000
            Repeater {
                model: 200
                ChoiceRow { required property int index; width: 160; selected: index % 7 === 0
                    PlainText { text: "Choice " + index } }
            }
        })",
        QUrl(u"qrc:/bench/Rows.qml"_s));
    QQmlComponent bare(&engine);
    bare.setData(R"(
        import QtQuick
        Flow {
            width: 1000
            Repeater {
                model: 200
                Rectangle { required property int index; width: 160; height: 36; radius: 8
                    Text { x: 14; y: 10; text: "Choice " + index; textFormat: Text.PlainText } }
            }
        })",
        QUrl(u"qrc:/bench/Bare.qml"_s));
    QQuickWindow window;
    // Tall enough for the whole bare grid: 1000 / 160 gives 6 pairs a line, so 200 take 34 lines
    // of 36 px, 1224 px in all.
    window.resize(1000, 1300);
    window.show();
    // One sample covers creating the 200 rows, rendering them through the grab, and destroying
    // them, since root goes out of scope inside the timed work. The component itself is set up
    // beforehand and is not counted.
    auto frame = [&](QQmlComponent &component) {
        return elapsedNs([&] {
            auto root = make(component);
            auto *item = qobject_cast<QQuickItem *>(root.get());
            item->setParentItem(window.contentItem());
            g_sink = g_sink + window.grabWindow().width();
            // Detached before root is destroyed, so the window is empty again for the other side's
            // next frame.
            item->setParentItem(nullptr);
        });
    };
    frame(rows); // warm up: compiled components, glyph caches
    frame(bare);
    std::vector<double> rowTimes, bareTimes, ratios;
    for (int r = 0; r < kRounds; ++r) {
        rowTimes.push_back(frame(rows));
        bareTimes.push_back(frame(bare));
        // Each ratio pairs two neighbouring samples of one round, so the printed median ratio need
        // not equal the quotient of the two printed medians. With 4, 6, 10 against 2, 2, 10 the
        // ratios are 2, 3, 1: their median is 2, while 6 / 2 is 3.
        ratios.push_back(rowTimes.back() / bareTimes.back());
    }
    std::printf("(a) first frame of 200 choice rows: %.2f ms, 200 Rectangle+Text pairs %.2f ms, ratio %.2f "
                "(target <= 2)\n",
        median(rowTimes) / 1e6, median(bareTimes) / 1e6, median(ratios));
}

void statusChanges(QQmlEngine &engine)
{
    // Declared before the texts so that it is destroyed after them; the view model bound to it
    // never outlives it.
    FakeAppState state;
    QQmlComponent viaModel(&engine);
    viaModel.setData(R"(
        import QtQuick
        import Vantle
        PlainText {
            id: view
            required property AppStateFacade state
            StatusModel { id: status; state: view.state }
            text: status.word
            font: Theme.monoFont(10.5, Font.DemiBold, 1.1)
        })",
        QUrl(u"qrc:/bench/ViaModel.qml"_s));
    QQmlComponent plain(&engine);
    plain.setData(R"(
        import QtQuick
        import Vantle
        PlainText {
            property string word: "READY"
            text: word
            font: Theme.monoFont(10.5, Font.DemiBold, 1.1)
        })",
        QUrl(u"qrc:/bench/Plain.qml"_s));
    auto modelText = make(viaModel, { { u"state"_s, QVariant::fromValue(static_cast<QObject *>(&state)) } });
    auto plainText = make(plain);
    const vantle::Phase phases[]
        = { vantle::Phase::of(vantle::PhaseKind::Live), vantle::Phase::of(vantle::PhaseKind::Idle) };
    // Same order as phases, so index i % 2 asks both sides for the matching change.
    const QString words[] = { u"LIVE"_s, u"READY"_s };
    // Each change ends with the event-loop turn a view gets and the text's new width read.
    auto throughModel = [&] {
        // Neither text is placed in a window, so the figure holds bindings and layout but no
        // painting. It is the mean per change: 1,000,000 ns for the 500 changes gives 2000,
        // printed as 2.00 us.
        return elapsedNs([&] {
            for (int i = 0; i < kChanges; ++i) {
                state.setPhase(phases[i % 2]);
                QCoreApplication::processEvents();
                g_sink = g_sink + modelText->property("contentWidth").toReal();
            }
        }) / kChanges;
    };
    auto direct = [&] {
        return elapsedNs([&] {
            for (int i = 0; i < kChanges; ++i) {
                plainText->setProperty("word", words[i % 2]);
                QCoreApplication::processEvents();
                g_sink = g_sink + plainText->property("contentWidth").toReal();
            }
        }) / kChanges;
    };
    // Results discarded: these runs warm up both paths before the rounds that count.
    throughModel();
    direct();
    std::vector<double> modelTimes, directTimes, ratios;
    for (int r = 0; r < kRounds; ++r) {
        modelTimes.push_back(throughModel());
        directTimes.push_back(direct());
        ratios.push_back(modelTimes.back() / directTimes.back());
    }
    std::printf("(b) one state change to the re-laid-out status text: %.2f us, a plain bound string %.2f us, "
                "ratio %.2f (target <= 1.5)\n",
        median(modelTimes) / 1e3, median(directTimes) / 1e3, median(ratios));
}

} // namespace

int main(int argc, char **argv)
{
    // The last argument 0 keeps a value already in the environment, so another platform or backend
    // can be chosen from outside. Both are set before QApplication, which picks its platform
    // plugin while being constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    QQmlEngine engine;
    vantle::prepareQmlEngine(engine);
    firstFrames(engine);
    statusChanges(engine);
    return 0;
}
