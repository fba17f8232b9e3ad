import QtQuick
import Vantle

// The screen step: the share button, or, while sharing is on, the line that says so and the note
// on reopening the app. The X server needs no capture permission, so there is no settings page to
// send the learner to.
Column {
    id: step

    required property SetupVM wizard

    spacing: 10

    InstrumentButton {
        objectName: "shareButton"
        visible: !step.wizard.sharingScreen
        text: step.wizard.shareText
        tint: Theme.accent
        filled: true
        onClicked: step.wizard.shareScreen()
    }
    StatusLine {
        objectName: "sharingLine"
        width: step.width
        visible: step.wizard.sharingScreen
        text: step.wizard.sharingText
    }
    Note {
        objectName: "sharingNote"
        width: step.width
        visible: step.wizard.sharingScreen
        text: step.wizard.sharingNote
    }
}
