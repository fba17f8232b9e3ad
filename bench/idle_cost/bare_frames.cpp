// The floor of a frame: a Qt Quick window of the panel's size, on the scene graph the app would
// choose, whose one 136-px item (painted through QPainter, as the orb is) is painted again every
// display frame: a disc of one colour, the next frame of another.
#include "shell/PanelGeometry.h"
#include "shell/ShellStart.h"
#include "theme/QmlModule.h"
#include "theme/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QScreen>

namespace {

class BareItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit BareItem(QQuickItem *parent = nullptr)
        : QQuickPaintedItem(parent)
    {
        setAntialiasing(true);
        setFillColor(Qt::transparent);
    }

    Q_INVOKABLE void next()
    {
        m_odd = !m_odd;
        update();
    }

    void paint(QPainter *painter) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_odd ? vantle::Theme::accent : vantle::Theme::accent.darker(105));
        painter->drawEllipse(QRectF(0, 0, width(), height()));
    }

private:
    bool m_odd = false;
};

} // namespace

int main(int argc, char **argv)
{
    ShellStart::choosePlatform();
    ShellStart::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    qmlRegisterType<BareItem>("Bench", 1, 0, "BareItem");
    QQuickView view;
    vantle::prepareQmlEngine(*view.engine());
    QQmlComponent component(view.engine());
    component.setData(R"(
        import QtQuick
        import Vantle
        import Bench
        Rectangle {
            width: 340; height: 560; color: Theme.base
            BareItem { id: item; x: 102; y: 80; width: 136; height: 136 }
            FrameAnimation { running: true; onTriggered: item.next() }
        })",
        QUrl(QStringLiteral("qrc:/bench/BareFrames.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return 1;
    item->setParentItem(view.contentItem());
    view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QScreen *screen = QGuiApplication::primaryScreen();
    view.setGeometry(PanelGeometry::defaultFrame(PanelGeometry::kFullDefault,
        screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
    view.show();
    return QGuiApplication::exec();
}

#include "bare_frames.moc"
