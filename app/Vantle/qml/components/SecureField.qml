import QtQuick
import QtQuick.Templates as T
import Vantle

// A one-line masked field for a secret: the input method is told it is sensitive (no prediction,
// no learning), nothing is copied or cut out of it, and it has no context menu. Its prompt shows
// only while it is empty, made smaller (not below 10 px, then on two lines) rather than cut. It has
// no submit of its own: the surrounding view handles Return.
T.TextField {
    id: field

    property string prompt
    property real fontSize: 12.5
    // Typed text and prompt in the fixed-width face.
    property bool monospaced: false
    property real fieldHeight: 30
    property real sidePadding: 9
    property real cornerRadius: 6

    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
    selectByMouse: true
    font: field.monospaced ? Theme.monoFont(field.fontSize) : Theme.font(field.fontSize)
    color: Theme.textPrimary
    selectionColor: Theme.tinted(Theme.accent, 0.45)
    selectedTextColor: Theme.textPrimary
    verticalAlignment: TextInput.AlignVCenter
    leftPadding: field.sidePadding
    rightPadding: field.sidePadding
    topPadding: 0
    bottomPadding: 0
    implicitWidth: 200
    implicitHeight: field.fieldHeight
    height: field.fieldHeight
    clip: true
    // Disabled: faded, and it takes no typing and no Return.
    opacity: field.enabled ? 1.0 : 0.45

    // Masked text must not leave through the clipboard or a drag, whatever the platform allows.
    Keys.onPressed: (event) => event.accepted = event.matches(StandardKey.Copy)
                                                 || event.matches(StandardKey.Cut)

    // A long prompt ("saved, paste another to replace it") is made smaller rather than cut.
    PromptFit {
        id: promptFit
        text: field.prompt
        font: field.font
        pixels: field.fontSize
        width: prompt.width
    }

    PlainText {
        id: prompt
        objectName: "secureFieldPrompt"
        // The field's size until the fit has its inputs.
        readonly property real pixels: promptFit.fittedPixels > 0 ? promptFit.fittedPixels : field.fontSize
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: field.length === 0 && field.preeditText.length === 0
        text: field.prompt
        font: field.monospaced ? Theme.monoFont(prompt.pixels) : Theme.font(prompt.pixels)
        color: Theme.textMuted
        wrapMode: promptFit.wraps ? Text.Wrap : Text.NoWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: field.cornerRadius
        color: Theme.field
        // A QML border is drawn inside the rectangle's edge.
        border.width: 1
        border.color: Theme.hairline
    }
}
