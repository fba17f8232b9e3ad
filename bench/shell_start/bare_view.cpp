// The baseline of the shell's start and of a frame: a Qt Quick view of one Theme.base rectangle of
// the panel's size, at the panel's default place, on the scene graph the app would choose, and
// nothing else. With --every-frame it also holds one 136-px item, painted through QPainter as the
// orb is, that is painted again every display frame (a disc of one colour, then of another).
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

#include <cstring>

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

constexpr const char *kStill = R"(
    import QtQuick
    import Vantle
    Rectangle { width: 340; height: 560; color: Theme.base })";

constexpr const char *kEveryFrame = R"(
    import QtQuick
    import Vantle
    import Bench
    Rectangle {
        width: 340; height: 560; color: Theme.base
        BareItem { id: item; x: 102; y: 80; width: 136; height: 136 }
        FrameAnimation { running: true; onTriggered: item.next() }
    })";

} // namespace

int main(int argc, char **argv)
{
    const bool everyFrame = argc > 1 && std::strcmp(argv[1], "--every-frame") == 0;
    ShellStart::choosePlatform();
    ShellStart::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    qmlRegisterType<BareItem>("Bench", 1, 0, "BareItem");
    QQuickView view;
    vantle::prepareQmlEngine(*view.engine());
    QQmlComponent component(view.engine());
    component.setData(everyFrame ? kEveryFrame : kStill, QUrl(QStringLiteral("qrc:/bench/BareView.qml")));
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

#include "bare_view.moc"
