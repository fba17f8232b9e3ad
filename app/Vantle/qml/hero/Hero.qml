import QtQuick
import Vantle

// The head of the full panel's main column: the talk button with its orb and, under it, the line
// that says what the nubo is doing. It takes the width it is given.
Item {
    id: root

    required property AppStateFacade state

    implicitWidth: 320
    implicitHeight: column.y + column.height + 8

    HeroVM {
        id: hero
        state: root.state
    }

    Column {
        id: column
        y: 2
        width: root.width
        spacing: 6

        OrbButton {
            objectName: "orbButton"
            anchors.horizontalCenter: parent.horizontalCenter
            state: root.state
        }

        PlainText {
            objectName: "caption"
            x: 20
            width: Math.max(0, column.width - 40)
            height: Math.max(30, implicitHeight)
            text: hero.caption
            font: Theme.font(12.5)
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
        }
    }
}
