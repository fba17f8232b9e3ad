/*
 * Drives QML items in real windows for GoogleTest and reports what goes wrong as non-fatal test
 * failures, so a test runs on after one. A load builds the object, hosts it in a window and waits
 * for exposure; clicks, moves, typing and grabs then act on that window, and each ends in the
 * plain-text check over its whole object tree. Message guards share one process-wide list behind a
 * mutex, while the harness owns its engine, window and root object. Colour helpers judge the
 * grabbed frames.
 */
#include "ViewHarness.h"

#include "theme/QmlModule.h"
#include "theme/Theme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace vantle::views_testing {
namespace {

// Qt may log from threads other than the test's, so the list and the count are touched only under
// this lock. It is not recursive: code holding it must not log through Qt or call a guard method.
std::mutex capturedLock;
QStringList captured;
// Number of live guards. Only the step from 0 to 1 clears the list, so a nested guard keeps what
// an outer one has gathered.
int guards = 0;

void captureMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard lock(capturedLock);
    captured << message;
}

} // namespace

// The handler is installed before the lock is taken. In a nested guard the saved handler is
// captureMessage itself, so guards must end in reverse order of creation for the outermost to
// restore the original.
WarningGuard::WarningGuard()
    : m_previous(qInstallMessageHandler(captureMessage))
{
    std::lock_guard lock(capturedLock);
    if (guards++ == 0)
        captured.clear();
}

WarningGuard::~WarningGuard()
{
    // Runs before the lock below, since it takes the same mutex. The list is shared, so a nested
    // guard's end also reports and removes the messages an outer guard had gathered.
    expectNone();
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(capturedLock);
    --guards;
}

QStringList WarningGuard::messages() const
{
    std::lock_guard lock(capturedLock);
    return captured;
}

QStringList WarningGuard::take()
{
    QStringList found;
    std::lock_guard lock(capturedLock);
    found.swap(captured);
    return found;
}

void WarningGuard::expectNone()
{
    // The lock is released again when take returns, so reporting happens without it.
    const QStringList found = take();
    for (const QString &message : found)
        ADD_FAILURE() << "Qt warning: " << message.toStdString();
}

namespace {

// An item's visual parent and its QObject parent can differ, so both trees are followed. An object
// often sits in both; the set keeps it from being walked twice and ends any cycle.
void collect(QObject *object, QSet<QObject *> &seen)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    for (QObject *child : object->children())
        collect(child, seen);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collect(child, seen);
    }
}

} // namespace

QSet<QObject *> objectsUnder(QObject *root)
{
    QSet<QObject *> seen;
    collect(root, seen);
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        collect(window->contentItem(), seen);
    return seen;
}

void expectPlainTextUnder(QObject *root)
{
    constexpr int kPlainText = 0; // Text.PlainText, TextEdit.PlainText
    for (QObject *object : objectsUnder(root)) {
        // Objects without this property give an invalid QVariant and are skipped. A Text left at
        // its default, AutoText (2), fails.
        const QVariant format = object->property("textFormat");
        if (format.isValid() && format.toInt() != kPlainText) {
            ADD_FAILURE() << "not Text.PlainText: " << object->metaObject()->className() << " "
                          << object->objectName().toStdString();
        }
    }
}

void renderOffscreen(QObject *root)
{
    std::unique_ptr<QQuickWindow> host;
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        auto *item = qobject_cast<QQuickItem *>(root);
        if (!item)
            return;
        host = std::make_unique<QQuickWindow>();
        // A window needs a positive size: an implicit width of 120.2 gives 121, and 0 gives 1.
        host->resize(std::max(1, qCeil(item->implicitWidth())), std::max(1, qCeil(item->implicitHeight())));
        item->setParentItem(host->contentItem());
        window = host.get();
    }
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // A Canvas asks for its first paint only once the scene graph is up, so a second frame follows.
    for (int frame = 0; frame < 2; ++frame) {
        window->grabWindow();
        QTest::qWait(10);
    }
    // The item belongs to the caller, so it leaves the temporary window before that window is
    // destroyed on return.
    if (host)
        qobject_cast<QQuickItem *>(root)->setParentItem(nullptr);
}

void pinFonts()
{
    QFont sans(u"DejaVu Sans"_s);
    if (QGuiApplication::font().family() != sans.family())
        QGuiApplication::setFont(sans);
    // QFontInfo tells which font was really matched, so a missing family shows up here as its
    // substitute.
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), u"DejaVu Sans"_s);
    EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(), u"DejaVu Sans Mono"_s);
}

ViewHarness::ViewHarness()
{
    pinFonts();
    prepareQmlEngine(m_engine);
}

// The root item goes before its window, and deferred deletions run while the engine still exists.
// The guard is the first member, so it is destroyed last and still catches warnings from the
// engine's teardown.
ViewHarness::~ViewHarness()
{
    m_object.reset();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem *ViewHarness::load(const QString &type, const QVariantMap &initial, QSize size)
{
    return loadSource("import QtQuick\nimport Vantle\n" + type.toUtf8() + " {}\n", initial, size);
}

QQuickItem *ViewHarness::loadSource(const QByteArray &source, const QVariantMap &initial, QSize size)
{
    QQmlComponent component(&m_engine);
    component.setData(source, QUrl(u"qrc:/views_testing/Loaded.qml"_s));
    m_object.reset(component.createWithInitialProperties(initial));
    for (const QQmlError &error : component.errors())
        ADD_FAILURE() << error.toString().toStdString();
    m_root = qobject_cast<QQuickItem *>(m_object.get());
    if (!m_root) {
        ADD_FAILURE() << "not an item";
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Theme::base);
    m_window->resize(size);
    m_root->setParentItem(m_window->contentItem());
    // Sizes given in the initial properties win. Otherwise the width fills the window, but the
    // height does so only without an implicit one: in a 400x300 window, an item of implicit height
    // 48 stays 48 high.
    if (!initial.contains(u"width"_s))
        m_root->setWidth(size.width());
    if (!initial.contains(u"height"_s) && m_root->implicitHeight() <= 0)
        m_root->setHeight(size.height());
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // At ratio 1 a scene coordinate is also a pixel coordinate in a grabbed frame, which pixel
    // relies on.
    EXPECT_EQ(m_window->effectiveDevicePixelRatio(), 1.0);
    afterInteraction();
    return m_root;
}

// The set has no order, so names should be unique under the root for a predictable result. Objects
// that bear the name but are not items are passed over.
QQuickItem *itemNamed(QObject *root, const QString &objectName)
{
    for (QObject *object : objectsUnder(root)) {
        if (object->objectName() == objectName) {
            if (auto *item = qobject_cast<QQuickItem *>(object))
                return item;
        }
    }
    return nullptr;
}

QQuickItem *ViewHarness::find(const QString &objectName) const
{
    if (m_window) {
        for (QObject *object : objectsUnder(m_window.get())) {
            if (object->objectName() == objectName) {
                if (auto *item = qobject_cast<QQuickItem *>(object))
                    return item;
            }
        }
    }
    ADD_FAILURE() << "no item named " << objectName.toStdString();
    return nullptr;
}

QPointF ViewHarness::toScene(QQuickItem *item, QPointF local) const
{
    return item->mapToScene(local);
}

QPointF ViewHarness::sceneCentre(QQuickItem *item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void ViewHarness::click(QQuickItem *item)
{
    click(sceneCentre(item));
}

void ViewHarness::click(QPointF scene)
{
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, scene.toPoint());
    afterInteraction();
}

void ViewHarness::hover(QPointF scene)
{
    QTest::mouseMove(m_window.get(), scene.toPoint());
    afterInteraction();
}

// The keys are Key_unknown, so handlers that test for a key code, such as Return, do not react;
// only the text arrives, at whatever has focus in the window.
void ViewHarness::type(const QString &text)
{
    // Each character as its own press and release carrying its text, so any script types.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(m_window.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(m_window.get(), &release);
    }
    afterInteraction();
}

QImage ViewHarness::grab()
{
    QImage image = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    afterInteraction();
    return image;
}

// Renders a whole frame per call; to sample many points, grab once and read the image.
QColor ViewHarness::pixel(QPointF scene)
{
    return grab().pixelColor(scene.toPoint());
}

QString ViewHarness::accessibleName(QQuickItem *item)
{
    for (QObject *child : item->children()) {
        // The attached object is a child of the item, and its class is private to Qt, hence the
        // match by class name. An item without one gives an empty string.
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    }
    return {};
}

void ViewHarness::settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    afterInteraction();
}

// The result is the one from before the last settle, which may itself change the state.
bool ViewHarness::settleUntil(const std::function<bool()> &done, int milliseconds)
{
    const bool held = waitFor([&] {
        settle();
        return done();
    }, milliseconds);
    settle();
    return held;
}

void ViewHarness::afterInteraction()
{
    if (m_window)
        expectPlainTextUnder(m_window.get());
}

QColor over(const QColor &top, qreal opacity, const QColor &under)
{
    // Per channel, 200 at opacity 0.25 over 100 gives 50 + 75 = 125. The alpha of either colour is
    // ignored.
    auto mix = [&](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(
        mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

int distance(const QColor &a, const QColor &b)
{
    return std::max(
        { std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

int nearest(const QImage &image, const QRect &area, const QColor &wanted)
{
    // 255 is the largest possible distance, so an area that is empty or wholly outside the image
    // reads as colour not found. QRect's bottom and right are inclusive, hence the <= in both
    // loops.
    int best = 255;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            best = std::min(best, distance(image.pixelColor(x, y), wanted));
    return best;
}

bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    // Tests before the first wait, so a condition that already holds costs no delay. Only the
    // nominal 10 ms steps count: a limit of 25 allows three waits. The condition runs once more
    // for the result, so it must bear repeated calls.
    for (int waited = 0; waited < milliseconds && !condition(); waited += 10)
        QTest::qWait(10);
    return condition();
}

void expectColour(const QColor &actual, const QColor &wanted, int tolerance)
{
    EXPECT_LE(distance(actual, wanted), tolerance)
        << actual.name().toStdString() << " vs " << wanted.name().toStdString();
}

std::vector<AccessibleNode> accessibleTree(QWindow *window)
{
    std::vector<AccessibleNode> nodes;
    QAccessible::setActive(true);
    // Parents come before their children, and the window's own node is not listed. The object
    // pointers are borrowed and last no longer than the objects in the window.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface *child = node->child(i)) {
                nodes.push_back({ child->object(), child->role(), child->text(QAccessible::Name) });
                walk(child);
            }
        }
    };
    if (QAccessibleInterface *top = QAccessible::queryAccessibleInterface(window))
        walk(top);
    else
        ADD_FAILURE() << "the window has no accessible interface";
    QAccessible::setActive(false);
    return nodes;
}

} // namespace vantle::views_testing
