import QtQuick
import Vantle

// One named symbol (Theme.glyph) at `size` pixels, centred in a square of that size whether or not
// the icon font is there. One item: rows of choices draw hundreds of these. In a layout, give it
// Layout.preferredWidth/Height of `size` (its implicit size is the font's).
PlainText {
    property string name
    property real size: 13

    width: size
    height: size
    text: Theme.glyph(name)
    font: Theme.glyphFont(size)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
