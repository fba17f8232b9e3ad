import QtQuick
import Vantle

// The panel's whole content below the window's own buttons: the full panel or the compact strip
// over the views' facade of the application state.
Item {
    id: root

    required property AppState state

    implicitWidth: view.implicitWidth
    implicitHeight: view.implicitHeight

    LiveAppState {
        id: live
        source: root.state
    }

    PanelSwitch {
        id: view
        anchors.fill: parent
        state: live
    }
}
