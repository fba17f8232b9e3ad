import QtQuick
import Vantle

// The editor step in one of its three forms: the connected line; the warning that no editor was
// found; or the install button, the waiting note and, under it, the app's notice while there is
// one.
Column {
    id: step

    required property SetupVM wizard

    readonly property bool installForm: step.wizard.editorForm === Setup.EditorForm.Install

    spacing: 10

    StatusLine {
        objectName: "editorConnected"
        width: step.width
        visible: step.wizard.editorForm === Setup.EditorForm.Connected
        text: step.wizard.editorConnectedText
    }
    Warning {
        objectName: "noEditor"
        width: step.width
        visible: step.wizard.editorForm === Setup.EditorForm.NoEditor
        text: step.wizard.noEditorText
    }
    InstrumentButton {
        objectName: "installButton"
        visible: step.installForm
        text: step.wizard.installText
        tint: Theme.accent
        filled: true
        enabled: !step.wizard.installing
        onClicked: step.wizard.installExtension()
    }
    Note {
        objectName: "editorWaiting"
        width: step.width
        visible: step.installForm
        text: step.wizard.editorWaitingNote
    }
    Note {
        objectName: "editorNotice"
        width: step.width
        visible: step.installForm && step.wizard.hasEditorNotice
        text: step.wizard.editorNotice
    }
}
