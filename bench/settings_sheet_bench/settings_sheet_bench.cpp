// (a) The settings sheet from creation to its first rendered frame, against a window of the same
// stock controls (a picker, a switch, a text field, three buttons) without view models. (b) Typing a
// 164-character key into the sheet's key field with a frame after each keystroke, against the same
// typing into the text field of that window of stock controls. The two sides of each alternate in every
// round, so that a busy machine weighs on both alike.

#include "FakeAppState.h"
#include "ViewBench.h"
#include "theme/QmlModule.h"

#include <QApplication>
#include <QKeyEvent>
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
using namespace vantle::views_testing;

namespace {

constexpr int kRounds = 15;
constexpr int kKeyLength = 164;

// The text field carries the object name that the typing test searches for in both windows, so
// renaming it here would end that test with an error.
const QByteArray kStockControls = R"(
    import QtQuick
    import QtQuick.Controls.Basic
    Column {
        width: 360
        padding: 18
        spacing: 14
        ComboBox { model: ["English", "Español", "Português"] }
        Switch { text: "Save conversations on this computer" }
        TextField { objectName: "keyField"; width: 324; echoMode: TextInput.Password; placeholderText: "sk-" }
        Button { text: "Run setup again" }
        Row { spacing: 8; Button { text: "Close" } Button { text: "Save" } }
    })";

// Sends the press and the release straight to the window, which passes them to the item holding
// the focus. Delivery is synchronous: the field has handled the key when this returns, and the
// events can live on the stack.
void sendKey(QQuickWindow &window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&window, &release);
}

// Searches depth first and returns the first match, or null if there is none. The root must not be
// null. A matching object that is not a visual item also gives null.
QQuickItem *findNamed(QObject *root, const QString &name)
{
    if (root->objectName() == name)
        return qobject_cast<QQuickItem *>(root);
    for (QObject *child : root->children()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    // An item's visual parent can differ from its QObject parent, so the visual children are
    // searched as well. Without this pass, items attached only visually would be missed.
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findNamed(child, name))
                return found;
        }
    }
    return nullptr;
}

void firstFrames(QQmlEngine &engine, FakeAppState &state)
{
    QQmlComponent sheet(&engine);
    // The source is set once, before the timing, so the timed work creates objects from an
    // existing component and does not load its source again.
    sheet.setData("import Vantle\nSettingsSheet {}", QUrl(u"qrc:/bench/Sheet.qml"_s));
    QQmlComponent stock(&engine);
    stock.setData(kStockControls, QUrl(u"qrc:/bench/Stock.qml"_s));
    QQuickWindow window;
    window.resize(360, 700);
    window.show();
    const QVariantMap withState { { u"state"_s, QVariant::fromValue(static_cast<QObject *>(&state)) } };
    // Times one full round: creating the object, placing it in the shared window, rendering
    // through the grab, and destroying it. The grab returns only once the picture exists, which
    // makes it the end of the first frame.
    auto frame = [&](QQmlComponent &component, const QVariantMap &initial) {
        return elapsedNs([&] {
            auto root = make(component, initial);
            auto *item = qobject_cast<QQuickItem *>(root.get());
            item->setParentItem(window.contentItem());
            g_sink = g_sink + window.grabWindow().width();
            // Takes the item out of the window before its owner destroys it, so the window is
            // empty again for the next side. The visual parent does not own the item; the unique
            // pointer does.
            item->setParentItem(nullptr);
        });
    };
    frame(sheet, withState); // warm up: compiled components, glyph caches
    frame(stock, {});
    std::vector<double> sheetTimes, stockTimes, ratios;
    for (int r = 0; r < kRounds; ++r) {
        sheetTimes.push_back(frame(sheet, withState));
        stockTimes.push_back(frame(stock, {}));
        // The printed ratio is the median of these per-round ratios, not the quotient of the two
        // medians, so it may differ slightly from dividing the printed times.
        ratios.push_back(sheetTimes.back() / stockTimes.back());
    }
    std::printf("(a) settings sheet to its first frame: %.2f ms, the same stock controls %.2f ms, ratio %.2f "
                "(target <= 1.5)\n",
        median(sheetTimes) / 1e6, median(stockTimes) / 1e6, median(ratios));
}

// A window showing `root`, with `field` holding the keyboard focus.
struct Typing
{
    // Members are destroyed in reverse order, so the window goes before the object shown in it.
    // The field pointer owns nothing and is valid only as long as the root lives.
    std::unique_ptr<QObject> root;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *field = nullptr;

    Typing(std::unique_ptr<QObject> made, const QString &fieldName)
        : root(std::move(made))
        , window(std::make_unique<QQuickWindow>())
    {
        auto *item = qobject_cast<QQuickItem *>(root.get());
        window->resize(360, 700);
        item->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        field = findNamed(item, fieldName);
        if (!field) {
            std::fprintf(stderr, "no %s\n", qPrintable(fieldName));
            std::exit(1);
        }
        // Comes after the item has been placed in the window, because active focus belongs to a
        // window. Keys sent to the window would not reach the field without it.
        field->forceActiveFocus();
    }

    // Types the whole key once and returns the mean time for one keystroke with its frame.
    double typeKey()
    {
        // Selecting everything and deleting it clears what the previous call typed, so each call
        // starts empty and grows to 164 characters. The extra grab draws the emptied field before
        // the clock starts.
        sendKey(*window, Qt::Key_A, Qt::ControlModifier, {});
        sendKey(*window, Qt::Key_Backspace, Qt::NoModifier, {});
        g_sink = g_sink + window->grabWindow().width();
        return elapsedNs([&] {
            for (int i = 0; i < kKeyLength; ++i) {
                // The first three characters are the prefix, and the rest cycle through the
                // alphabet by position: index 3 gives d, 25 gives z, 26 gives a again, and the
                // last, 163, gives h.
                const QString ch(QChar(i < 3 ? u"sk-"[i] : char16_t(u'a' + i % 26)));
                // The text of the event is what the field inserts, so the key code can stay
                // unknown for every character.
                sendKey(*window, Qt::Key_unknown, Qt::NoModifier, ch);
                g_sink = g_sink + window->grabWindow().width();
            }
        }) / kKeyLength;
    }
};

void typing(QQmlEngine &engine, FakeAppState &state)
{
    QQmlComponent sheet(&engine);
    sheet.setData("import Vantle\nSettingsSheet {}", QUrl(u"qrc:/bench/TypedSheet.qml"_s));
    QQmlComponent bare(&engine);
    bare.setData(kStockControls, QUrl(u"qrc:/bench/StockField.qml"_s));
    Typing intoSheet(
        make(sheet, { { u"state"_s, QVariant::fromValue(static_cast<QObject *>(&state)) } }), u"keyField"_s);
    Typing intoBare(make(bare), u"keyField"_s);
    // One untimed pass on each side, so that work done only on first use does not fall into the
    // measured rounds.
    intoSheet.typeKey();
    intoBare.typeKey();
    std::vector<double> sheetTimes, bareTimes, ratios;
    for (int r = 0; r < kRounds; ++r) {
        sheetTimes.push_back(intoSheet.typeKey());
        bareTimes.push_back(intoBare.typeKey());
        ratios.push_back(sheetTimes.back() / bareTimes.back());
    }
    std::printf(
        "(b) one keystroke of a 164-character key and its frame: %.1f us in the sheet, %.1f us in the stock "
        "controls' field, ratio %.2f (target <= 1.2)\n",
        median(sheetTimes) / 1e3, median(bareTimes) / 1e3, median(ratios));
}

} // namespace

int main(int argc, char **argv)
{
    // The last argument leaves a value already set in the environment alone, so another platform
    // or renderer can be chosen from outside. Both must be set before the application object is
    // made, since Qt chooses its platform there.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    QQmlEngine engine;
    // Must come before the sheets are loaded, as their source imports the Vantle module. The
    // engine and the state are shared by both tests and outlive every object these create.
    vantle::prepareQmlEngine(engine);
    FakeAppState state;
    firstFrames(engine, state);
    typing(engine, state);
    return 0;
}
