import QtQuick
import Vantle

// One line of the transcript: the speaker's label beside the words, on their first baseline. The
// words can be selected and copied; they wrap at the width left beside the label.
Item {
    id: line

    property bool fromNubo: false
    property string words
    property string label

    implicitHeight: Math.max(wordsEdit.implicitHeight, speaker.y + speaker.implicitHeight)

    PlainText {
        id: speaker
        objectName: "speakerLabel"
        width: 40
        text: line.label
        font: Theme.monoFont(10, Font.Medium)
        color: line.fromNubo ? Theme.accent : Theme.textMuted
        elide: Text.ElideRight
        anchors.baseline: wordsEdit.baseline
    }

    TextEdit {
        id: wordsEdit
        objectName: "lineWords"
        x: 50
        width: Math.max(0, line.width - x)
        text: line.words
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: Theme.font(13)
        color: line.fromNubo ? Theme.textPrimary : Theme.textSecondary
        selectionColor: Theme.tinted(Theme.accent, 0.35)
        selectedTextColor: Theme.textPrimary

        TextLineSpacing {
            document: wordsEdit.textDocument
            spacing: 2
        }
    }
}
