// The baseline of the shell's start: a Qt Quick view of one Theme.base rectangle of the panel's
// size, at the panel's default place, and nothing else.
#include "shell/PanelGeometry.h"
#include "theme/QmlModule.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    vantle::prepareQmlEngine(*view.engine());
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Vantle\nRectangle { width: 340; height: 560; color: Theme.base }",
        QUrl(QStringLiteral("qrc:/bench/BareView.qml")));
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
