import QtQuick
import QtQuick.Templates as T
import Vantle

// An on/off switch with a plain-text label after it, in the app's colours.
T.Switch {
    id: control

    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: Math.max(indicator.height, implicitContentHeight) + topPadding + bottomPadding
    padding: 0
    spacing: 8
    font: Theme.font(12.5)

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        width: 32
        height: 18
        radius: 9
        color: control.checked ? Theme.accent : Theme.field
        border.width: 1
        border.color: control.checked ? Theme.accent : Theme.hairline

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 14
            height: 14
            radius: 7
            color: control.checked ? Theme.base : Theme.textSecondary
        }
    }

    contentItem: PlainText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
