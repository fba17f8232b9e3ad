// The transcript offscreen against a bare ListView with the same line delegate over a
// QStringListModel (speaker by row parity), in the same run:
// (a) 2,000 lines appended one by one, each followed by one rendered frame (the transcript with its
//     scroll rule and animation, the bare list kept at its end);
// (b) top to bottom in 100 wheel steps, one frame each.
// Each frame is one display frame of real time (16 ms) so the scroll animation runs as on screen;
// the figures are processor time. The two sides alternate. Prints the ratios and the peak number
// of live rows.

#include "FakeAppState.h"
#include "theme/QmlModule.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 1;
const int kLines = std::getenv("TRANSCRIPT_BENCH_LINES") ? std::atoi(std::getenv("TRANSCRIPT_BENCH_LINES")) : 2000;
constexpr int kWheelSteps = 100;

double cpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Processor time, not wall time: the frames wait for the display's pace.
double elapsedMs(const std::function<void()> &work)
{
    const double start = cpuMs();
    work();
    return cpuMs() - start;
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

QString words(int i)
{
    // 1 to 40 wrapped lines at the bench's width.
    return QString(u"lorem ipsum dolor sit amet "_s).repeated(1 + (i * 7919) % 40 * 2);
}

volatile int g_sink = 0;
int g_peakRows = 0;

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

int liveRows(QQuickItem *list)
{
    auto *content = list->property("contentItem").value<QQuickItem *>();
    int rows = 0;
    for (QQuickItem *child : content->childItems())
        rows += child->isVisible() && child->objectName() == u"transcriptRow"_s;
    return rows;
}

// One side of the comparison: a window holding either view, with ways to add a line and to wheel.
struct Side
{
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    QQuickItem *list = nullptr;
    std::function<void(int)> append;
    std::function<void()> reset;

    void frame()
    {
        // One display frame of real time, so the glide moves as it would on screen; the idle
        // wait costs no processor time, which is what is measured.
        QEventLoop wait;
        QTimer::singleShot(16, &wait, &QEventLoop::quit);
        wait.exec();
        g_sink = g_sink + window.grabWindow().width();
        g_peakRows = std::max(g_peakRows, liveRows(list));
    }
    // The transcript's own wheel handling; the bare list moved by the same distance directly
    // (a Flickable glides on the wheel, which would move it less per frame).
    bool byWheel = false;
    void wheelDown(int pixels)
    {
        if (!byWheel) {
            list->setProperty("contentY", list->property("contentY").toReal() + pixels);
            return;
        }
        const QPointF at(200, 250);
        QWheelEvent wheel(at, window.mapToGlobal(at), { 0, -pixels }, { 0, -120 }, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
    }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    QQmlEngine engine;
    vantle::prepareQmlEngine(engine);

    FakeAppState state;
    QQmlComponent transcript(&engine);
    transcript.setData("import QtQuick\nimport Vantle\nTranscript {}", QUrl(u"qrc:/bench/Transcript.qml"_s));
    QQmlComponent bare(&engine);
    bare.setData(R"(
        import QtQuick
        import Vantle
        ListView {
            id: list
            objectName: "transcriptList"
            required property QtObject lines
            model: lines
            spacing: 12
            topMargin: 12
            bottomMargin: 12
            onCountChanged: positionViewAtEnd()
            delegate: Item {
                id: row
                objectName: "transcriptRow"
                required property int index
                required property string display
                width: list.width
                implicitHeight: line.implicitHeight
                TranscriptLine {
                    id: line
                    x: 14
                    width: row.width - 28
                    fromNubo: row.index % 2 === 1
                    words: row.display
                    label: fromNubo ? "nubo" : "you"
                }
            }
        })",
        QUrl(u"qrc:/bench/Bare.qml"_s));

    QStringListModel strings;
    Side ours, theirs;
    for (Side *side : { &ours, &theirs }) {
        side->window.resize(400, 500);
        side->window.show();
    }
    ours.root = make(transcript, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } });
    theirs.root = make(bare, { { u"lines"_s, QVariant::fromValue<QObject *>(&strings) } });
    for (Side *side : { &ours, &theirs }) {
        auto *item = qobject_cast<QQuickItem *>(side->root.get());
        item->setParentItem(side->window.contentItem());
        item->setSize(QSizeF(400, 500));
        side->list = item->objectName() == u"transcriptList"_s ? item : item->findChild<QQuickItem *>(u"transcriptList"_s);
    }
    ours.byWheel = true;
    ours.append = [&](int i) { state.transcript().append(i % 2 == 1, words(i)); };
    ours.reset = [&] { state.transcript().replace({}); };
    theirs.append = [&](int i) {
        const int row = strings.rowCount();
        strings.insertRows(row, 1);
        strings.setData(strings.index(row), words(i));
    };
    theirs.reset = [&] { strings.setStringList({}); };

    auto appendAll = [](Side &side) {
        side.reset();
        side.frame();
        return elapsedMs([&] {
            for (int i = 0; i < kLines; ++i) {
                side.append(i);
                side.frame();
            }
            if (std::getenv("TRANSCRIPT_BENCH_DEBUG"))
                std::fprintf(stderr, "%s contentY %.0f originY %.0f contentHeight %.0f\n",
                    side.byWheel ? "ours" : "bare", side.list->property("contentY").toReal(), side.list->property("originY").toReal(),
                    side.list->property("contentHeight").toReal());
        });
    };
    auto wheelThrough = [](Side &side) {
        const qreal top = side.list->property("originY").toReal() - 12;
        const int step = static_cast<int>(
            (side.list->property("contentHeight").toReal() + 24 - side.list->height()) / kWheelSteps);
        side.list->setProperty("contentY", top);
        side.frame();
        return elapsedMs([&] {
            for (int i = 0; i < kWheelSteps; ++i) {
                side.wheelDown(step);
                side.frame();
            }
        });
    };

    std::vector<double> appendOurs, appendBare, appendRatios, wheelOurs, wheelBare, wheelRatios;
    for (int r = 0; r < kRounds; ++r) {
        appendOurs.push_back(appendAll(ours));
        appendBare.push_back(appendAll(theirs));
        appendRatios.push_back(appendOurs.back() / appendBare.back());
        wheelOurs.push_back(wheelThrough(ours));
        wheelBare.push_back(wheelThrough(theirs));
        wheelRatios.push_back(wheelOurs.back() / wheelBare.back());
    }
    std::printf("(a) %d lines appended one by one, a frame each: %.0f ms, bare list %.0f ms, ratio %.2f (target <= 1.3)\n",
        kLines, median(appendOurs), median(appendBare), median(appendRatios));
    std::printf("(b) %d wheel steps from the top, a frame each: %.0f ms, bare list %.0f ms, ratio %.2f (target <= 1.3)\n",
        kWheelSteps, median(wheelOurs), median(wheelBare), median(wheelRatios));
    std::printf("peak live rows: %d\n", g_peakRows);
    return 0;
}
