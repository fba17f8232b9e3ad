import QtQuick
import Vantle

// The key step: the masked key field, the problem with the last attempt while there is one, who
// may be used and where to get a key, and who pays. Return in the field saves, also while Next is
// disabled: then the wizard's Return shortcut is off and the field's own submit is the only one.
Column {
    id: step

    required property SetupVM wizard

    spacing: 10

    SecureField {
        id: keyField
        objectName: "keyField"
        width: step.width
        monospaced: true
        fontSize: 12.5
        fieldHeight: 34
        sidePadding: 10
        cornerRadius: 8
        prompt: step.wizard.keyPrompt
        Accessible.name: step.wizard.title
        enabled: !step.wizard.saving
        onTextEdited: step.wizard.setTypedKey(text)
        onAccepted: step.wizard.next()
        Component.onCompleted: step.wizard.restoreTypedKey(keyField)
    }
    Warning {
        objectName: "keyProblem"
        width: step.width
        visible: step.wizard.keyProblem.length > 0
        text: step.wizard.keyProblem
    }
    Note {
        objectName: "keyOnlyNote"
        width: step.width
        text: step.wizard.keyOnlyNote
    }
    InstrumentButton {
        objectName: "keyLinkButton"
        text: step.wizard.keyLinkText
        tint: Theme.accent
        onClicked: step.wizard.openKeyPage()
    }
    Note {
        objectName: "keyBillingNote"
        width: step.width
        text: step.wizard.keyBillingNote
    }
}
