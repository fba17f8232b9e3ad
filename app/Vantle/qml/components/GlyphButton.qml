import QtQuick
import QtQuick.Templates as T
import Vantle

// A 22×22 symbol button: the glyph centred, the whole square hits, a help text, a spoken name and
// one call on a click (onClicked).
T.AbstractButton {
    id: control

    property string glyph
    property real glyphSize: 13
    property color glyphColor: Theme.textSecondary
    property string help

    implicitWidth: 22
    implicitHeight: 22
    padding: 0
    Accessible.name: text
    Accessible.role: Accessible.Button

    contentItem: Item {
        Glyph {
            anchors.centerIn: parent
            name: control.glyph
            size: control.glyphSize
            color: control.glyphColor
            opacity: control.enabled ? (control.down ? 0.6 : 1.0) : 0.4
        }
    }
    background: Item {}

    PlainToolTip {
        anchors.fill: parent
        text: control.help
    }
}
