import QtQuick
import Vantle

// The floating panel's whole content: the panel's root view and, in the full panel, the window's
// own close (hide) and zoom buttons at the top left. Presses that no item here takes move the panel,
// resize it near an edge (full panel) or open the app's menu (right button): the window does that.
Rectangle {
    id: frame

    // The application state the panel's views read; the panel itself reads nothing of it.
    required property AppState state
    // Set by the window on each switch between the full panel and the compact strip.
    property bool compact: false

    signal hideRequested()
    signal zoomRequested()

    component WindowButton: Rectangle {
        id: button
        property color tint
        property string name
        signal clicked()
        width: 12
        height: 12
        radius: 6
        color: area.containsMouse ? button.tint : Theme.tinted(button.tint, 0.45)
        Accessible.role: Accessible.Button
        Accessible.name: button.name

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }

    color: Theme.base

    PanelRoot {
        anchors.fill: parent
        state: frame.state
    }

    Row {
        visible: !frame.compact
        x: 10
        y: 10
        z: 1
        spacing: 7

        WindowButton {
            objectName: "closeButton"
            name: "close"
            tint: Theme.stop
            onClicked: frame.hideRequested()
        }
        WindowButton {
            objectName: "zoomButton"
            name: "zoom"
            tint: Theme.accent
            onClicked: frame.zoomRequested()
        }
    }
}
