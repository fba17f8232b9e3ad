import QtQuick
import QtQuick.Templates as T
import Vantle

// A help text over its content: shown while the pointer is anywhere over the area, never for an
// empty text. The wrapper itself stays enabled, so a disabled control inside still shows its tip.
Item {
    id: root

    property string text
    default property alias content: holder.data
    readonly property bool shown: tip.visible

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
    }

    T.ToolTip {
        id: tip
        objectName: "toolTip"
        parent: root
        visible: hover.hovered && root.text.length > 0
        delay: 500
        y: root.height + 4
        padding: 6
        contentItem: PlainText {
            text: root.text
            font: Theme.font(11)
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
        background: Rectangle {
            color: Theme.raised
            radius: 4
            border.width: 1
            border.color: Theme.hairline
        }
    }
}
