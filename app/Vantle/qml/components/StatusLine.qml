import QtQuick
import QtQuick.Layouts
import Vantle

// A condition met: the accent check symbol, centred on the whole text block, then the sentence.
// The symbol takes the surrounding text size; the text takes the surrounding colour.
RowLayout {
    id: root

    property string text
    property real glyphSize: 13
    property color color: Theme.textPrimary

    spacing: 6

    Glyph {
        objectName: "statusSymbol"
        name: "checkmark.circle.fill"
        size: root.glyphSize
        Layout.preferredWidth: root.glyphSize
        Layout.preferredHeight: root.glyphSize
        color: Theme.accent
    }
    PlainText {
        objectName: "statusText"
        Layout.fillWidth: true
        text: root.text
        font: Theme.font(12.5, Font.Medium)
        color: root.color
        wrapMode: Text.Wrap
    }
}
