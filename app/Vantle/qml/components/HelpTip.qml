import QtQuick
import QtQuick.Window
import Vantle

// The tip of a PlainToolTip, made on the first hover with a text: a small window of its own beside
// its area, so the panel's edges never cut it, with the area's text, while the pointer is over the
// area, after a short delay. It takes neither the focus nor the pointer.
Window {
    id: tip

    property PlainToolTip owner: null
    // Long help wraps at this width.
    readonly property real maximumWidth: 280
    readonly property real padding: 6
    // The window the area stands in.
    readonly property var host: tip.owner ? tip.owner.Window.window : null
    readonly property bool wanted: tip.owner !== null && tip.owner.pointerOver && tip.owner.visible
                                   && tip.host !== null && tip.host.visible && tip.text.length > 0
    readonly property string text: tip.owner ? tip.owner.text : ""
    // Set once the delay ran out while wanted; cleared when no longer wanted.
    property bool due: false

    objectName: "toolTip"
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
    transientParent: tip.host
    color: Theme.hairline
    width: Math.ceil(Math.min(tip.maximumWidth, label.implicitWidth + 2 * tip.padding))
    height: Math.ceil(label.height + 2 * tip.padding)
    visible: tip.due && tip.wanted

    onWantedChanged: {
        tip.due = false;
        if (tip.wanted)
            delay.restart();
        else
            delay.stop();
    }
    Component.onCompleted: if (tip.wanted) delay.start()

    Timer {
        id: delay
        interval: 500
        onTriggered: {
            tip.place();
            tip.due = tip.wanted;
        }
    }

    function place() {
        const frame = placement.frameBeside(tip.owner, Qt.size(tip.width, tip.height));
        tip.x = frame.x;
        tip.y = frame.y;
    }
    // The panel dragged or resized under a shown tip, or the text grew: the tip follows.
    onWidthChanged: if (tip.visible) tip.place()
    onHeightChanged: if (tip.visible) tip.place()
    Connections {
        target: tip.host
        function onXChanged() { if (tip.visible) tip.place(); }
        function onYChanged() { if (tip.visible) tip.place(); }
    }

    TipPlacement {
        id: placement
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
