#pragma once
// Offscreen view tests against the module `Vantle` as built: load a component with initial
// properties and a size, find items by objectName, click, hover, type, grab frames and sample
// pixels. Any Qt or QML warning while a harness (or a WarningGuard) lives fails the test, and after
// each load and interaction every object under the window must show its text as plain text.

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QQmlEngine>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace vantle::views_testing {

// Collects every warning, critical and fatal message while it lives and fails the test with them
// when it goes (or when `expectNone` is called).
class WarningGuard
{
public:
    WarningGuard();
    ~WarningGuard();
    WarningGuard(const WarningGuard &) = delete;
    WarningGuard &operator=(const WarningGuard &) = delete;

    QStringList messages() const;
    // The messages so far, which then no longer fail the test (for a test that expects them).
    QStringList take();
    // Fails the test with each message so far and forgets them.
    void expectNone();

private:
    QtMessageHandler m_previous;
};

// Every object reachable from `root` through object children and item children: Loader contents,
// popups (open or not), delegates, menus.
QSet<QObject *> objectsUnder(QObject *root);
// The item named `objectName` under `root` (another window than the harness's, say), or null.
QQuickItem *itemNamed(QObject *root, const QString &objectName);
// Fails the test for each object under `root` whose `textFormat` is not Text.PlainText.
void expectPlainTextUnder(QObject *root);
// Shows `root` (a Window, or an Item put into a window of its implicit size) offscreen and renders
// two frames, so what runs only then (polish, a Canvas's paint, Loader and Image work) runs too.
void renderOffscreen(QObject *root);
// DejaVu Sans as the application font; fails the test if the fixed font is not DejaVu Sans Mono
// or the pixel ratio is not 1. Idempotent.
void pinFonts();

class ViewHarness
{
public:
    ViewHarness();
    ~ViewHarness();
    ViewHarness(const ViewHarness &) = delete;
    ViewHarness &operator=(const ViewHarness &) = delete;

    QQmlEngine &engine() { return m_engine; }
    WarningGuard &warnings() { return m_guard; }

    // A module type (`ChoiceRow`) or inline source, placed in a window of `size` over Theme.base.
    // Returns the root item, or null (after failing the test) when it cannot be made.
    QQuickItem *load(const QString &type, const QVariantMap &initial, QSize size);
    QQuickItem *loadSource(const QByteArray &source, const QVariantMap &initial, QSize size);

    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *root() const { return m_root; }
    // The item named `objectName` anywhere under the window; fails the test when there is none.
    QQuickItem *find(const QString &objectName) const;

    // Scene coordinates; `at` defaults to the item's centre.
    QPointF sceneCentre(QQuickItem *item) const;
    QPointF toScene(QQuickItem *item, QPointF local) const;
    void click(QQuickItem *item);
    void click(QPointF scene);
    void hover(QPointF scene);
    void type(const QString &text);

    // A rendered frame of the whole window, RGB32 at pixel ratio 1.
    QImage grab();
    QColor pixel(QPointF scene);

    static QString accessibleName(QQuickItem *item);
    // Runs posted events (queued recomputes, deferred deletes) and re-checks plain text.
    void settle();
    // Settles until `done` holds or `milliseconds` pass, then once more for the views' queued
    // refresh after it; whether it held.
    bool settleUntil(const std::function<bool()> &done, int milliseconds = 3000);

private:
    void afterInteraction();

    WarningGuard m_guard;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_object;
    QQuickItem *m_root = nullptr;
};

// `top` at `opacity` over the opaque `under`, as the renderer composites it.
QColor over(const QColor &top, qreal opacity, const QColor &under);
// The largest channel difference.
int distance(const QColor &a, const QColor &b);
// The distance to `wanted` of the pixel in `area` (clipped to the image) nearest to it: whether that
// colour was drawn there (glyph cores and text stems reach the full colour).
int nearest(const QImage &image, const QRect &area, const QColor &wanted);
// Runs the event loop until `condition` holds or `milliseconds` pass; whether it holds.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 3000);
// Fails the test when `actual` is further than `tolerance` from `wanted` in any channel.
void expectColour(const QColor &actual, const QColor &wanted, int tolerance);

// What assistive technology finds under `window`, depth first: each node's object, role and name.
// Accessibility is switched on for the walk and off again after it.
struct AccessibleNode
{
    QObject *object = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
};
std::vector<AccessibleNode> accessibleTree(QWindow *window);

} // namespace vantle::views_testing
