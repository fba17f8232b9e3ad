import QtQuick
import QtQuick.Templates as T
import Vantle

// The app's small text button: an outlined tinted capsule, or filled for the main action.
T.Button {
    id: control

    property color tint: Theme.accent
    property bool filled: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    opacity: enabled ? 1.0 : 0.4
    // Group opacity: the label must not show the background through itself when disabled.
    layer.enabled: !enabled

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: Theme.font(11.5, Font.DemiBold)
        color: control.filled ? Theme.base : control.tint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 6
        color: control.filled ? control.tint : Theme.tinted(control.tint, control.down ? 0.22 : 0.10)
        // A QML border is drawn inside the rectangle's edge.
        border.width: 1
        border.color: Theme.tinted(control.tint, control.filled ? 0 : 0.45)
    }
}
