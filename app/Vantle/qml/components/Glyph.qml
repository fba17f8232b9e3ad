import QtQuick
import Vantle

// One named symbol (Theme.glyph) at `size` pixels, centred in a square of that size whether or not
// the icon font is there.
Item {
    id: root

    property string name
    property real size: 13
    property alias color: symbol.color

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    PlainText {
        id: symbol
        anchors.fill: parent
        text: Theme.glyph(root.name)
        font: Theme.glyphFont(root.size)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
