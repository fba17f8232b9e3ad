import QtQuick
import QtQuick.Window
import Vantle

// The tip of a PlainToolTip, made on the first hover with a text: a small window of its own beside
// its area, so the panel's edges never cut it, with the area's text, while the pointer is over the
// area (and no popup of its control is open), after a short delay. It takes neither the focus nor
// the pointer.
Window {
    id: tip

    property PlainToolTip owner: null
    // Long help wraps at this width.
    readonly property real maximumWidth: 280
    readonly property real padding: 6
    // The window the area stands in.
    readonly property var host: tip.owner ? tip.owner.Window.window : null
    readonly property string text: tip.owner ? tip.owner.text : ""

    objectName: "toolTip"
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
    transientParent: tip.host
    color: Theme.hairline
    width: Math.ceil(Math.min(tip.maximumWidth, label.implicitWidth + 2 * tip.padding))
    height: Math.ceil(label.height + 2 * tip.padding)
    x: showing.position.x
    y: showing.position.y
    visible: showing.shown

    HelpTipVM {
        id: showing
        area: tip.owner
        wanted: tip.owner !== null && tip.owner.pointerOver && tip.owner.visible && !tip.owner.covered
                && tip.host !== null && tip.host.visible && tip.text.length > 0
        size: Qt.size(tip.width, tip.height)
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        color: Theme.raised

        PlainText {
            id: label
            objectName: "toolTipText"
            x: tip.padding - 1
            y: tip.padding - 1
            width: tip.width - 2 * tip.padding
            text: tip.text
            font: Theme.font(11)
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
    }
}
