#include "shell/FloatingPanel.h"

#include "screen/X11.h"
#include "shell/FrameStore.h"
#include "theme/QmlModule.h"
#include "theme/Theme.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPanel, "vantle.panel")

namespace PG = PanelGeometry;

namespace {

const QUrl kFrameUrl(QStringLiteral("qrc:/qt/qml/Vantle/PanelFrame.qml"));

QList<PG::Screen> screens()
{
    QList<PG::Screen> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens())
        result.append({ screen->geometry(), screen->availableGeometry(), screen == primary });
    return result;
}

// Whether an enabled item under `scene` (at or below `item`) takes presses of `button`. A text
// field takes its press without the grab showing in the event, so the grab alone is not enough.
bool itemTakesPress(const QQuickItem *item, QPointF scene, Qt::MouseButton button)
{
    if (!item->isVisible() || !item->isEnabled())
        return false;
    const bool inside = item->contains(item->mapFromScene(scene));
    if (inside && (item->acceptedMouseButtons() & button))
        return true;
    if (item->clip() && !inside)
        return false;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
        [&](const QQuickItem *child) { return itemTakesPress(child, scene, button); });
}

QSize smaller(QSize a, QSize b)
{
    return a.boundedTo(b);
}

QSize larger(QSize a, QSize b)
{
    return a.expandedTo(b);
}

} // namespace

FloatingPanel::FloatingPanel(const QVariantMap &rootProperties)
    : FloatingPanel(rootProperties, Options {})
{ }

FloatingPanel::FloatingPanel(const QVariantMap &rootProperties, Options options)
    : m_options(options)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(QString::fromLatin1(kTitle));
    setColor(vantle::Theme::base);
    // Qt's xcb platform maps the window with _NET_WM_USER_TIME 0 while this is set, so window
    // managers do not give it the focus when it appears; a click still focuses it.
    setProperty("_q_showWithoutActivating", true);

    vantle::prepareQmlEngine(*engine());
    setResizeMode(QQuickView::SizeRootObjectToView);
    setInitialProperties(rootProperties);
    setSource(kFrameUrl);
    for (const QQmlError &error : errors())
        qCWarning(lcPanel) << "panel frame:" << error.toString();
    if (QQuickItem *frame = frameItem()) {
        connect(frame, SIGNAL(hideRequested()), this, SLOT(hide()));
        connect(frame, SIGNAL(zoomRequested()), this, SLOT(zoom()));
    }

    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setGeometry(value.toRect()); });
    connect(&m_animation, &QVariantAnimation::finished, this, &FloatingPanel::finishApply);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_options.saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &FloatingPanel::saveFrame);

    setLimits(PG::limits(false));
    QRect frame(QPoint(0, 0), PG::kFullDefault);
    if (m_options.frameStore) {
        if (const auto stored
            = PG::frameFromSetting(m_options.frameStore->value(QString::fromLatin1(kFrameKey))))
            frame = *stored;
    }
    // A frame at exactly (0, 0) is taken for no frame at all.
    if (frame.topLeft() == QPoint(0, 0)) {
        const QScreen *primary = QGuiApplication::primaryScreen();
        frame = PG::defaultFrame(
            frame.size(), primary ? std::optional<QRect>(primary->availableGeometry()) : std::nullopt);
    }
    // A restored frame may lie outside the full limits; apply() brings it into them.
    setMinimumSize(smaller(PG::kFullMinimum, frame.size()));
    setMaximumSize(larger(PG::kFullMaximum, frame.size()));
    setGeometry(frame);
    m_restoring = false;
}

FloatingPanel::~FloatingPanel()
{
    flushFrame();
}

QQuickItem *FloatingPanel::frameItem() const
{
    return rootObject();
}

bool FloatingPanel::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

std::optional<QRect> FloatingPanel::availableArea(const QRect &frame) const
{
    return PG::availableAreaAt(frame.center(), screens());
}

void FloatingPanel::setLimits(const PG::Limits &limits)
{
    // Qt resizes the window at once to fit new limits; the caller orders the calls so that the
    // frame already fits.
    setMinimumSize(limits.minimum);
    setMaximumSize(limits.maximum);
}

void FloatingPanel::apply(bool compact, bool animated)
{
    // An apply that overtakes a running one starts from where the panel stands, but reckons from
    // the frame it was heading for: a size half-way through is no size to come back to.
    const QRect heading = isAnimating() ? m_animation.endValue().toRect() : geometry();
    m_animation.stop();
    m_unzoomed.reset();
    const QRect current = geometry();
    const QRect target = PG::apply(m_mode, compact, heading, availableArea(heading));
    m_targetLimits = PG::limits(compact);
    if (QQuickItem *frame = frameItem())
        frame->setProperty("compact", compact);

    // Widen the limits so both the frame now and the target fit, move, and only then narrow them:
    // set the other way round, Qt would first jump to the new limits.
    setMinimumSize(smaller(smaller(m_targetLimits.minimum, current.size()), target.size()));
    setMaximumSize(larger(larger(m_targetLimits.maximum, current.size()), target.size()));
    if (animated && m_options.animation.count() > 0 && isVisible()) {
        m_animation.setDuration(int(m_options.animation.count()));
        m_animation.setStartValue(current);
        m_animation.setEndValue(target);
        m_animation.start();
        return;
    }
    setGeometry(target);
    finishApply();
}

void FloatingPanel::finishApply()
{
    setLimits(m_targetLimits);
    emit applied();
}

void FloatingPanel::zoom()
{
    if (m_mode.compact)
        return;
    const auto area = availableArea(geometry());
    if (!area)
        return;
    if (m_unzoomed && geometry() == *area) {
        setGeometry(*m_unzoomed);
        m_unzoomed.reset();
        return;
    }
    m_unzoomed = geometry();
    setGeometry(area->intersected(QRect(area->topLeft(), PG::kFullMaximum)));
}

void FloatingPanel::showEvent(QShowEvent *event)
{
    // Also after a screen capture hid the panel for its grab: a window manager drops the state of
    // a window that was unmapped.
    x11::setPanelHints(winId());
    QQuickView::showEvent(event);
}

void FloatingPanel::mousePressEvent(QMouseEvent *event)
{
    m_drag.reset();
    QQuickView::mousePressEvent(event);
    // An item that takes a press grabs its point; the delivery leaves the event accepted anyway.
    const QEventPoint &point = event->point(0);
    if (event->exclusiveGrabber(point) || !event->passiveGrabbers(point).isEmpty()
        || itemTakesPress(contentItem(), event->scenePosition(), event->button()))
        return;
    // A press no item took belongs to the panel itself.
    event->accept();
    if (event->button() == Qt::RightButton) {
        emit menuRequested(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The panel moves and resizes itself rather than handing the drag to the window manager: by
    // the time a press is handled its button may be up, and a window manager's move started then
    // follows the pointer with no button held until the next click. The press's own grab brings
    // every motion and the release here, so a drag neither sticks nor falls short.
    const Qt::Edges edges
        = m_mode.compact ? Qt::Edges() : PG::resizeEdges(event->position(), size(), kResizeMargin);
    m_drag = Drag { edges, event->globalPosition(), geometry() };
}

void FloatingPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        QQuickView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // A release that went elsewhere (a popup took it) still ends the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_drag.reset();
        return;
    }
    // With no window manager keeping the panel on screen, the drag keeps its top bar there: past an
    // edge the bar would take every way to drag the panel back with it.
    const QPoint delta = (event->globalPosition() - m_drag->pressGlobal).toPoint();
    const QRect wanted = m_drag->edges
        ? PG::resized(m_drag->startFrame, m_drag->edges, delta, PG::limits(m_mode.compact))
        : m_drag->startFrame.translated(delta);
    const QRect kept = PG::keptOnScreen(wanted, m_drag->edges, m_mode.compact, screens());
    if (!m_drag->edges)
        setPosition(kept.topLeft());
    else
        setGeometry(kept);
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag && event->button() == Qt::LeftButton) {
        m_drag.reset();
        event->accept();
        return;
    }
    QQuickView::mouseReleaseEvent(event);
}

void FloatingPanel::moveEvent(QMoveEvent *event)
{
    QQuickView::moveEvent(event);
    frameChanged();
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QQuickView::resizeEvent(event);
    frameChanged();
}

void FloatingPanel::frameChanged()
{
    if (m_options.frameStore && !m_restoring)
        m_saveTimer.start();
}

void FloatingPanel::flushFrame()
{
    if (m_saveTimer.isActive())
        saveFrame();
}

void FloatingPanel::saveFrame()
{
    m_saveTimer.stop();
    if (m_options.frameStore)
        m_options.frameStore->setValue(QString::fromLatin1(kFrameKey), PG::frameToSetting(geometry()));
}
