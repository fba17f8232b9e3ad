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

    // Label, a gap of at least 8 and the symbol, 12 apart.
    readonly property real minimumGap: 12 + 8 + 12

    implicitWidth: labelItems.implicitWidth + minimumGap + symbol.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(labelItems.implicitHeight, symbol.implicitHeight) + topPadding + bottomPadding
    leftPadding: 14
    rightPadding: 14
    topPadding: 10
    bottomPadding: 10
    Accessible.role: Accessible.Button
    Accessible.selected: selected

    // Plain children rather than the deferred contentItem, so the label's items can be aliased.
    RowLayout {
        id: labelItems
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, control.availableWidth - control.minimumGap - symbol.width)
        spacing: 12
    }
    Glyph {
        id: symbol
        objectName: "choiceSymbol"
        anchors.right: parent.right
        anchors.rightMargin: control.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        name: control.selected ? "checkmark.circle.fill" : "circle"
        size: 15
        color: control.selected ? Theme.accent : Theme.textMuted
    }

    background: Rectangle {
        radius: 8
        color: control.selected ? Theme.tinted(Theme.accent, 0.08) : Theme.field
        // Drawn inside the edge, so it adds nothing to the row's size.
        border.width: 1
        border.color: control.selected ? Theme.tinted(Theme.accent, 0.7) : Theme.hairline
    }
}
