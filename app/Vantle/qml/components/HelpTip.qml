import QtQuick
import QtQuick.Templates as T
import Vantle

// The tip of a PlainToolTip, made on the first hover with a text: below its area, with the
// area's text, while the pointer is over the area.
T.ToolTip {
    id: tip

    property PlainToolTip owner: null
    // Set once made, so the tip opens the usual way, after its delay.
    property bool armed: false

    objectName: "toolTip"
    parent: tip.owner
    text: tip.owner ? tip.owner.text : ""
    visible: tip.armed && tip.owner !== null && tip.owner.pointerOver && tip.text.length > 0
    delay: 500
    y: tip.owner ? tip.owner.height + 4 : 0
    padding: 6
    contentItem: PlainText {
        text: tip.text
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

    Component.onCompleted: tip.armed = true
}
