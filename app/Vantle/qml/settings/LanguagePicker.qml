import QtQuick
import QtQuick.Templates as T
import Vantle

// A pop-up picker of plain-text rows in the app's dark colours (the stock popup is white).
T.ComboBox {
    id: control

    implicitWidth: 160
    implicitHeight: 26
    leftPadding: 9
    rightPadding: 9 + 12 + 6
    font: Theme.font(12.5)

    delegate: T.ItemDelegate {
        id: row

        required property int index
        required property string modelData

        width: ListView.view.width
        implicitHeight: 26
        leftPadding: 9
        rightPadding: 9
        highlighted: row.ListView.isCurrentItem

        contentItem: PlainText {
            text: row.modelData
            font: Theme.font(12.5)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 4
            color: row.highlighted ? Theme.tinted(Theme.accent, 0.22) : Theme.field
        }
    }

    indicator: Glyph {
        x: control.width - width - 9
        y: (control.height - height) / 2
        name: "chevron.down"
        size: 12
        color: Theme.textSecondary
    }

    contentItem: PlainText {
        text: control.displayText
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 6
        color: Theme.field
        border.width: 1
        border.color: Theme.hairline
    }

    popup: T.Popup {
        objectName: "languagePopup"
        y: control.height + 2
        width: control.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        padding: 3

        contentItem: ListView {
            implicitHeight: contentHeight
            clip: true
            // The type of delegateModel is missing from what Qt 6.4 declares to the linter.
            model: control.delegateModel // qmllint disable type
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            objectName: "languagePopupBackground"
            radius: 6
            color: Theme.field
            border.width: 1
            border.color: Theme.hairline
        }
    }
}
