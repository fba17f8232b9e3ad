import QtQuick
import QtQuick.Templates as T
import Vantle

// The level menu's popup under its button: the three levels, the current one checked. Rows are
// plain: the check comes from the model, and every choice, the checked row too, is one level write.
T.Menu {
    id: levelPopup

    // The button it opens under, and the model of the levels.
    property Item button: null
    property LevelMenuVM levels: null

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

    objectName: "levelPopup"
    parent: levelPopup.button
    y: levelPopup.button ? levelPopup.button.height + 2 : 0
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
        Accessible.name: levelPopup.levels ? levelPopup.levels.title : ""
    }
    background: Rectangle {
        implicitWidth: 120
        color: Theme.raised
        radius: 6
        border.width: 1
        border.color: Theme.hairline
    }

    LevelRow {
        text: levelPopup.levels ? levelPopup.levels.rows[0] ?? "" : ""
        marked: levelPopup.levels !== null && levelPopup.levels.checkedRow === 0
        onTriggered: levelPopup.levels.choose(0)
    }
    LevelRow {
        text: levelPopup.levels ? levelPopup.levels.rows[1] ?? "" : ""
        marked: levelPopup.levels !== null && levelPopup.levels.checkedRow === 1
        onTriggered: levelPopup.levels.choose(1)
    }
    LevelRow {
        text: levelPopup.levels ? levelPopup.levels.rows[2] ?? "" : ""
        marked: levelPopup.levels !== null && levelPopup.levels.checkedRow === 2
        onTriggered: levelPopup.levels.choose(2)
    }
}
