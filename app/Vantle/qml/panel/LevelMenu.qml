import QtQuick
import QtQuick.Templates as T
import Vantle

// The learner-level menu: the current level's name and a chevron, exactly as big as they need; a
// click opens the three levels with the current one checked. Rows are plain: the check comes from
// the model, and every choice, the checked row too, is one level write.
T.AbstractButton {
    id: root

    required property AppStateFacade state

    implicitWidth: contentItem.implicitWidth
    implicitHeight: 22
    padding: 0
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: levels.accessibleName

    LevelMenuVM {
        id: levels
        state: root.state
    }

    contentItem: Row {
        spacing: 4
        PlainText {
            objectName: "levelName"
            anchors.verticalCenter: parent.verticalCenter
            text: levels.name
            font: Theme.font(11.5, Font.Medium)
            color: Theme.textSecondary
        }
        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 8
            color: Theme.textSecondary
        }
    }
    background: Item {}

    PlainToolTip {
        anchors.fill: parent
        text: levels.help
    }

    onClicked: levelPopup.open()

    // One level: plain text, never checkable (a checkable item flips itself on a click); the
    // check mark is the model's.
    component LevelRow: T.MenuItem {
        id: item
        property bool marked
        objectName: "levelRow"
        checkable: false
        implicitWidth: Math.max(120, contentItem.implicitWidth + 8)
        implicitHeight: 24
        padding: 0
        Accessible.name: text
        Accessible.checked: marked
        leftPadding: 8
        rightPadding: 12
        contentItem: Row {
            spacing: 6
            PlainText {
                objectName: "levelCheck"
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                text: item.marked ? "\u2713" : ""
                font: Theme.font(12)
                color: item.highlighted ? Theme.base : Theme.textPrimary
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                font: Theme.font(13)
                color: item.highlighted ? Theme.base : Theme.textPrimary
            }
        }
        background: Rectangle {
            radius: 4
            color: item.highlighted ? Theme.accent : "transparent"
        }
    }

    T.Menu {
        id: levelPopup
        objectName: "levelPopup"
        y: root.height + 2
        margins: 0
        padding: 4
        implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
        implicitHeight: contentHeight + topPadding + bottomPadding

        contentItem: ListView {
            implicitHeight: contentHeight
            implicitWidth: 120
            model: levelPopup.contentModel
            interactive: false
            clip: true
            currentIndex: levelPopup.currentIndex
            Accessible.role: Accessible.PopupMenu
            Accessible.name: levels.title
        }
        background: Rectangle {
            implicitWidth: 120
            color: Theme.raised
            radius: 6
            border.width: 1
            border.color: Theme.hairline
        }

        LevelRow {
            text: levels.rows[0] ?? ""
            marked: levels.checkedRow === 0
            onTriggered: levels.choose(0)
        }
        LevelRow {
            text: levels.rows[1] ?? ""
            marked: levels.checkedRow === 1
            onTriggered: levels.choose(1)
        }
        LevelRow {
            text: levels.rows[2] ?? ""
            marked: levels.checkedRow === 2
            onTriggered: levels.choose(2)
        }
    }
}
