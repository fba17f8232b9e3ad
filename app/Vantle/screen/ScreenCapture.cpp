/*
 * Takes one JPEG of the screen under the pointer as a coroutine: it picks a screen, hides the
 * app's windows, waits until the X server stops showing them, grabs the root window, paints the
 * pointer in, and restores the windows before it scales and encodes. The hidden windows sit in one
 * process-wide state with a user count, so overlapping captures share a single hide and the last
 * one to finish brings them back. That state has no lock and widgets are touched directly, so
 * captures belong on the GUI thread.
 */
#include "screen/ScreenCapture.h"

#include "screen/X11.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr auto kUnmapPoll = std::chrono::milliseconds(5);
constexpr int kDefaultJpegQuality = 70;
// Qt's own flag for "map this window without giving it the focus" (_NET_WM_USER_TIME 0 on X11).
constexpr const char *kShowWithoutActivating = "_q_showWithoutActivating";

// Matches by the start of the object name, so that a capture leaves the tray icon's window mapped.
bool isTrayIcon(const QWindow *window)
{
    return window->objectName().startsWith(QLatin1String("QSystemTrayIconSys"));
}

// The widget that owns this native window, or null for a plain QWindow. Windows that belong to a
// widget are hidden and shown through it, so that QWidget's own idea of its visibility stays
// right.
QWidget *widgetOf(const QWindow *window)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// Takes the app's visible windows off the screen and puts them back when the last capture that
// needed them gone has finished, on every path out of it, without moving them. The window that was
// active gets the focus back, so the learner's next keystrokes land where they were typing; the
// others come back without taking it.
class OwnWindowsHidden
{
public:
    OwnWindowsHidden()
    {
        // Only the step from 0 to 1 collects and hides; a capture that starts while another runs
        // finds the windows already gone and just adds itself to the count.
        if (state().users++ > 0)
            return;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (!window->isVisible() || window->parent() || window->type() == Qt::Desktop
                || isTrayIcon(window) || window->visibility() == QWindow::Minimized)
                continue;
            // The id and position are read while the window is still mapped: the id is what
            // allOffScreen() asks the server about, and the position is compared again after the
            // window returns.
            Hidden hidden { window, widgetOf(window), window->winId(), window->position() };
            hidden.wasActive = window->isActive();
            // A popup or a tooltip closes when hidden and is not brought back.
            hidden.restore = window->type() != Qt::Popup && window->type() != Qt::ToolTip;
            state().hidden.push_back(hidden);
        }
        // Hiding starts once the list is complete, because hiding one window can take others with
        // it, and those would then fail the visibility test above and never be restored.
        for (const Hidden &h : state().hidden) {
            if (h.widget)
                h.widget->hide();
            else
                h.window->hide();
        }
        if (!state().hidden.empty())
            x11::sync();
    }

    ~OwnWindowsHidden()
    {
        // With two overlapping captures the count goes 2, 1, 0: the first to end leaves here, the
        // second restores the windows.
        if (--state().users > 0)
            return;
        // Taken out of the shared state before any window is shown, so that code run by show()
        // finds an empty list and cannot change the one walked here.
        auto hidden = std::move(state().hidden);
        state().hidden.clear();
        // The active one last, so that no window shown after it covers it.
        std::stable_partition(hidden.begin(), hidden.end(), [](const Hidden &h) { return !h.wasActive; });
        for (const Hidden &h : hidden) {
            // A window may have been destroyed while the capture was suspended; its QPointer is
            // null by now.
            if (!h.restore || !h.window)
                continue;
            if (h.wasActive) {
                if (h.widget) {
                    h.widget->show();
                    h.widget->activateWindow();
                } else {
                    h.window->setVisible(true);
                    h.window->requestActivate();
                }
            } else if (h.widget) {
                // The attribute is needed just for this one show(); afterwards it gets back the
                // value the widget had.
                const bool had = h.widget->testAttribute(Qt::WA_ShowWithoutActivating);
                h.widget->setAttribute(Qt::WA_ShowWithoutActivating);
                h.widget->show();
                h.widget->setAttribute(Qt::WA_ShowWithoutActivating, had);
            } else {
                // If the property was never set, this is an invalid QVariant, and writing that
                // back removes the dynamic property again.
                const QVariant had = h.window->property(kShowWithoutActivating);
                h.window->setProperty(kShowWithoutActivating, true);
                h.window->setVisible(true);
                h.window->setProperty(kShowWithoutActivating, had);
            }
            // The window is checked again because showing it runs other code, and moved only if it
            // came back somewhere else.
            if (h.window && h.window->position() != h.position)
                h.window->setPosition(h.position);
        }
    }

    OwnWindowsHidden(const OwnWindowsHidden &) = delete;
    OwnWindowsHidden &operator=(const OwnWindowsHidden &) = delete;

    // Whether any window of the app had to be taken off the screen for the grab.
    static bool anyHidden() { return !state().hidden.empty(); }

    // True as well when nothing had to be hidden, so the wait in capture() then ends at once. A
    // window destroyed meanwhile counts as gone.
    static bool allOffScreen()
    {
        return std::all_of(state().hidden.begin(), state().hidden.end(),
            [](const Hidden &h) { return !h.window || x11::offScreen(h.winId); });
    }

private:
    // Weak pointers, since the event loop runs between hiding and restoring and may delete either
    // object.
    struct Hidden
    {
        QPointer<QWindow> window;
        QPointer<QWidget> widget;
        WId winId = 0;
        QPoint position;
        bool restore = true;
        bool wasActive = false;
    };
    struct State
    {
        int users = 0;
        std::vector<Hidden> hidden;
    };
    static State &state()
    {
        static State s;
        return s;
    }
};

ScreenCapture::Result failed(ScreenCapture::Failure::Code code)
{
    return { std::nullopt, ScreenCapture::Failure { code } };
}

// Paints the cursor unscaled. On a screen whose origin is (1920, 0), a cursor image at root
// position (2000, 50) lands at (80, 50) in the grab. Without a cursor image the grab stays as it
// is.
void drawPointer(QImage &grab, const QRect &screenFrame)
{
    const auto pointer = x11::pointerImage();
    if (!pointer)
        return;
    // The screen's origin in root-window pixels is its logical origin: Qt scales a screen's size, not
    // its position. The grab is in device pixels from there.
    QPainter painter(&grab);
    painter.drawImage(pointer->topLeft - screenFrame.topLeft(), pointer->image);
}

} // namespace

// A screen of 1280x800 logical pixels at ratio 2 is read as 2560x1600 from the same origin. Qt's
// own grab steps in when the shared-memory one gives a null image. The ratio is set to 1 at the
// end so that painting and scaling count in device pixels.
QImage ScreenCapture::grabScreen(QScreen &screen)
{
    // Qt keeps a screen's position in native pixels and scales only its size.
    const QRect native(screen.geometry().topLeft(), screen.geometry().size() * screen.devicePixelRatio());
    QImage image = x11::grabRoot(native);
    if (image.isNull())
        image = screen.grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    return image;
}

int ScreenCapture::chooseScreen(QPoint pointer, const QList<QRect> &frames, int primary)
{
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRect &f = frames[i];
        // Widened to 64 bits so that origin plus width cannot overflow. With screens at x 0 and
        // 1920, both 1920 wide, a pointer at x 1920 belongs to the second.
        const qint64 x = pointer.x(), y = pointer.y();
        if (x >= f.x() && x < qint64(f.x()) + f.width() && y >= f.y() && y < qint64(f.y()) + f.height())
            return int(i);
    }
    if (primary >= 0 && primary < frames.size())
        return primary;
    return frames.isEmpty() ? -1 : 0;
}

QSize ScreenCapture::targetSize(QSize logical, double maxDimension)
{
    if (logical.width() <= 0 || logical.height() <= 0)
        return {};
    const std::int64_t longSide = std::max(logical.width(), logical.height());
    const std::int64_t shortSide = std::min(logical.width(), logical.height());
    std::int64_t limit = longSide;
    // The cap of 1e9 comes before the cast, which would be undefined for a double beyond the
    // integer's range. A limit below 1 becomes 1, and one that is not finite keeps the full size.
    if (std::isfinite(maxDimension))
        limit = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::max(1.0, std::min(maxDimension, 1e9))), 1, longSide);
    // 2560x1080 with a limit of 1000 gives 1080 * 1000 / 2560 = 421, so 1000x421. The floor of 1
    // keeps a very thin screen from ending up with an empty size.
    const std::int64_t scaledShort = std::max<std::int64_t>(1, shortSide * limit / longSide);
    if (logical.width() >= logical.height())
        return { int(limit), int(scaledShort) };
    return { int(scaledShort), int(limit) };
}

QByteArray ScreenCapture::encode(QImage image, QSize target, double quality)
{
    // The grab is in device pixels and the target in logical ones, so a ratio of 2 shrinks here
    // even without a size limit. The target already carries the proportions, hence no second
    // aspect correction.
    if (image.width() > target.width() || image.height() > target.height())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int jpegQuality = std::isfinite(quality)
        ? static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100))
        : kDefaultJpegQuality;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return {};
    return jpeg;
}

QCoro::Task<ScreenCapture::Result> ScreenCapture::capture(double maxDimension, double quality)
{
    return capture(maxDimension, quality, Options {});
}

// The options are taken by value so that they live in the coroutine's frame across the waits.
QCoro::Task<ScreenCapture::Result> ScreenCapture::capture(
    double maxDimension, double quality, Options options)
{
    if (!x11::available())
        co_return failed(Failure::featureUnsupported);

    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (QScreen *s : screens)
        frames.push_back(s->geometry());
    const int chosen
        = chooseScreen(QCursor::pos(), frames, int(screens.indexOf(QGuiApplication::primaryScreen())));
    if (chosen < 0)
        co_return failed(Failure::featureUnsupported);
    // The screen can be unplugged during the waits below, so it is held weakly and its frame is
    // copied now.
    QPointer<QScreen> screen = screens[chosen];
    const QRect frame = frames[chosen];
    const QSize target = targetSize(frame.size(), maxDimension);
    if (target.isEmpty())
        co_return failed(Failure::featureUnsupported);

    QImage image;
    {
        // Every exit from this block, the failures included, runs the destructor that restores the
        // windows. The block closes before encoding, so they need not wait for the JPEG.
        OwnWindowsHidden hidden;
        QElapsedTimer waited;
        waited.start();
        // Polls every 5 ms without blocking the event loop. Once the timeout has passed, the grab
        // goes ahead with whatever is on the screen.
        while (!OwnWindowsHidden::allOffScreen()
            && waited.elapsed() < std::chrono::milliseconds(options.unmapTimeout).count()) {
            co_await QCoro::sleepFor(kUnmapPoll);
        }
        // The windows beneath need time to repaint only where one of ours went away.
        if (options.settleDelay.count() > 0 && OwnWindowsHidden::anyHidden())
            co_await QCoro::sleepFor(options.settleDelay);
        if (!screen)
            co_return failed(Failure::featureUnsupported);
        image = grabScreen(*screen);
        if (image.isNull())
            co_return failed(Failure::featureUnsupported);
        drawPointer(image, frame);
    }

    const QByteArray jpeg = encode(std::move(image), target, quality);
    if (jpeg.isEmpty())
        co_return failed(Failure::coderInvalidValue);
    co_return Result { Shot { jpeg, frame }, {} };
}
