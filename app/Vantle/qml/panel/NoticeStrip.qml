import QtQuick
import Vantle

// The state's one notice under the transcript: the warn icon level with the first line and the
// text, wrapping onto as many lines as it needs (a long word breaks anywhere), never cut. An empty
// text leaves the icon alone. A hairline runs along its top edge only.
Rectangle {
    id: root

    property string text

    implicitWidth: 320
    implicitHeight: words.height + 16
    color: Theme.raised

    Rectangle {
        objectName: "noticeHairline"
        width: root.width
        height: 1
        color: Theme.hairline
    }

    Glyph {
        objectName: "noticeIcon"
        x: 14
        // On the text's first baseline.
        y: words.y + words.baselineOffset - baselineOffset
        name: "exclamationmark.circle"
        size: 11
        color: Theme.warn
    }
    PlainText {
        id: words
        objectName: "noticeText"
        x: 14 + 11 + 8
        y: 8
        width: Math.max(0, root.width - x - 14)
        text: root.text
        font: Theme.font(11.5)
        color: Theme.textSecondary
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }
}
