#include "views/orb/OrbItem.h"

#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbLevels.h"
#include "views/orb/OrbPainter.h"

#include <QPainter>
#include <QQuickWindow>

namespace vantle {

OrbItem::OrbItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_clock(&orbTimeNow)
{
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
}

void OrbItem::setMode(OrbMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
    updateAnimated();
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
    updateAnimated();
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
}

OrbItem::Frame OrbItem::frame() const
{
    return { m_reduceMotion ? 0.0 : m_time, m_input, m_output };
}

void OrbItem::paint(QPainter *painter)
{
    const Frame now = frame();
    const auto list = OrbGeometry::compute(m_mode, width(), height(), now.time, now.input, now.output);
    OrbPainter::paint(*painter, list, OrbPainter::tintFor(m_mode));
}

void OrbItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
}

void OrbItem::watchWindow(QQuickWindow *window)
{
    disconnect(m_windowVisible);
    if (window)
        m_windowVisible = connect(window, &QWindow::visibleChanged, this, &OrbItem::updateAnimated);
    updateAnimated();
}

void OrbItem::updateAnimated()
{
    const QQuickWindow *shown = window();
    const bool animated = shown && shown->isVisible() && !(m_reduceMotion && m_mode != OrbMode::Live);
    if (animated == m_animated)
        return;
    m_animated = animated;
    emit animatedChanged();
}

} // namespace vantle
