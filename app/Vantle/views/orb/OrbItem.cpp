#include "views/orb/OrbItem.h"

#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbLevels.h"
#include "views/orb/OrbPainter.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantle {

namespace {
// A breath tick is never set further ahead than this; a later one is set again then.
constexpr double kLongestBreathWait = 60;
} // namespace

OrbItem::OrbItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_clock(&orbTimeNow)
    , m_nextBreath(std::numeric_limits<double>::infinity())
{
    m_breathTimer.setSingleShot(true);
    m_breathTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_breathTimer, &QTimer::timeout, this, &OrbItem::tick);
    setOpaquePainting(false);
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    // The first picture is already at the current time, so the first tick does not jump.
    m_time = m_clock();
    // A parent given here put the item in its window before this class could hear of it.
    watchWindow(window());
}

OrbItem::~OrbItem()
{
    disconnect(m_windowVisible);
    disconnect(m_windowScreen);
    if (m_window)
        m_window->removeEventFilter(this);
}

void OrbItem::setMode(OrbMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
    updateCadence();
    // Another mode breathes at another pace.
    scheduleBreath();
    update();
}

void OrbItem::setLevelSource(QObject *source)
{
    if (source == m_levelSource)
        return;
    m_levelSource = source;
    emit levelSourceChanged();
}

void OrbItem::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
    updateCadence();
    update();
}

void OrbItem::setClock(OrbClock clock)
{
    m_clock = clock ? std::move(clock) : OrbClock(&orbTimeNow);
}

void OrbItem::tick()
{
    m_time = m_clock();
    LevelMeter::Levels levels;
    if (auto *source = qobject_cast<OrbLevelSource *>(m_levelSource.data()))
        levels = source->readLevels();
    m_input = double(levels.input);
    m_output = double(levels.output);
    update();
    scheduleBreath();
}

void OrbItem::scheduleBreath()
{
    m_nextBreath = std::numeric_limits<double>::infinity();
    if (m_cadence == OrbCadence::Cadence::breath) {
        const QQuickWindow *shown = window();
        const double ratio = shown ? shown->effectiveDevicePixelRatio() : 1.0;
        m_nextBreath
            = OrbCadence::nextBreathFrame(m_time, OrbCadence::breathReach(m_mode, width(), height(), ratio));
    }
    if (!std::isfinite(m_nextBreath)) {
        m_breathTimer.stop();
        return;
    }
    // The clock was read at the tick that drew m_time, a moment ago.
    const double wait = std::clamp(m_nextBreath - m_time, 0.0, kLongestBreathWait);
    m_breathTimer.start(int(std::ceil(wait * 1000)));
}

OrbItem::Frame OrbItem::frame() const
{
    return { m_reduceMotion ? 0.0 : m_time, m_input, m_output };
}

void OrbItem::paint(QPainter *painter)
{
    const Frame now = frame();
    const auto list = OrbGeometry::compute(m_mode, width(), height(), now.time, now.input, now.output);
    m_layers.paint(*painter, list, OrbPainter::tintFor(m_mode), OrbGeometry::steadyEnergy(m_mode));
}

void OrbItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
}

void OrbItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        scheduleBreath();
}

bool OrbItem::eventFilter(QObject *watched, QEvent *event)
{
    // The window's exposed flag is already the new one when its expose event arrives.
    if (watched == m_window && event->type() == QEvent::Expose)
        updateCadence();
    return QQuickPaintedItem::eventFilter(watched, event);
}

void OrbItem::watchWindow(QQuickWindow *window)
{
    disconnect(m_windowVisible);
    disconnect(m_windowScreen);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        m_windowVisible = connect(window, &QWindow::visibleChanged, this, &OrbItem::updateCadence);
        // Another screen may have another pixel ratio, and a tenth of a pixel is another distance.
        m_windowScreen = connect(window, &QWindow::screenChanged, this, &OrbItem::scheduleBreath);
    }
    updateCadence();
}

void OrbItem::updateCadence()
{
    const QQuickWindow *shown = window();
    const bool exposed = shown && shown->isVisible() && shown->isExposed();
    const OrbCadence::Cadence cadence = OrbCadence::cadenceOf(m_mode, m_reduceMotion, exposed);
    if (cadence == m_cadence)
        return;
    const bool wasAnimated = animated();
    const bool wasEveryFrame = everyFrame();
    m_cadence = cadence;
    if (cadence != OrbCadence::Cadence::breath)
        scheduleBreath();
    if (animated() != wasAnimated)
        emit animatedChanged();
    if (everyFrame() != wasEveryFrame)
        emit everyFrameChanged();
    // The picture may be from long ago (a window shown again): the breath starts from now.
    if (cadence == OrbCadence::Cadence::breath)
        tick();
}

} // namespace vantle
