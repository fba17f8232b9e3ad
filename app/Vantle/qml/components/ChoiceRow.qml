import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantle

// One selectable full-width row: the label's items side by side, a check symbol at the end.
// The whole rectangle hits, the corners outside the rounding too.
T.AbstractButton {
    id: control

    property bool selected: false
    default property alias label: labelItems.data

    implicitWidth: content.implicitWidth + leftPadding + rightPadding
    implicitHeight: content.implicitHeight + topPadding + bottomPadding
    leftPadding: 14
    rightPadding: 14
    topPadding: 10
    bottomPadding: 10
    Accessible.role: Accessible.Button
    Accessible.selected: selected

    // A plain child rather than the deferred contentItem, so the label's items can be aliased.
    RowLayout {
        id: content
        x: control.leftPadding
        y: control.topPadding
        width: control.availableWidth
        height: control.availableHeight
        spacing: 12

        RowLayout {
            id: labelItems
            spacing: 12
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        Glyph {
            objectName: "choiceSymbol"
            name: control.selected ? "checkmark.circle.fill" : "circle"
            size: 15
            color: control.selected ? Theme.accent : Theme.textMuted
        }
    }

    background: Rectangle {
        radius: 8
        color: control.selected ? Theme.tinted(Theme.accent, 0.08) : Theme.field
        // Drawn inside the edge, so it adds nothing to the row's size.
        border.width: 1
        border.color: control.selected ? Theme.tinted(Theme.accent, 0.7) : Theme.hairline
    }
}
