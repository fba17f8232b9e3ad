import QtQuick
import Vantle

// The settings sheet: language, transcript and provider key, run setup again, Close and Save.
// 360 wide, as tall as its content. The host makes it anew at each showing; Close, run setup again
// and a stored key end the showing through the state. Return saves while Save is enabled.
FocusScope {
    id: root

    required property AppStateFacade state

    readonly property real padding: 18

    width: 360
    implicitWidth: 360
    implicitHeight: content.implicitHeight + 2 * root.padding
    height: implicitHeight
    focus: true

    SettingsModel {
        id: settings
        state: root.state
    }

    Keys.onReturnPressed: settings.save()
    Keys.onEnterPressed: settings.save()

    Rectangle {
        anchors.fill: parent
        color: Theme.raised
    }

    Column {
        id: content
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 14

        SettingsSection {
            width: parent.width
            title: settings.languageTitle

            LanguagePicker {
                objectName: "languagePicker"
                model: settings.languageNames
                currentIndex: settings.languageIndex
                Accessible.name: settings.languageTitle
                onActivated: (index) => settings.chooseLanguage(index)
            }
            Note {
                objectName: "languageNote"
                width: parent.width
                text: settings.languageNote
            }
        }

        SettingsSection {
            width: parent.width
            title: settings.transcriptTitle

            SettingsSwitch {
                objectName: "transcriptSwitch"
                width: parent.width
                text: settings.transcriptToggle
                checked: settings.saveTranscript
                onToggled: settings.setSaveTranscript(checked)
            }
            Note {
                objectName: "transcriptNote"
                width: parent.width
                text: settings.transcriptNote
            }
        }

        SettingsSection {
            width: parent.width
            title: settings.keysTitle

            Note {
                objectName: "storageNote"
                width: parent.width
                text: settings.storageNote
            }
            Column {
                width: parent.width
                spacing: 4

                PlainText {
                    objectName: "keyTitle"
                    width: parent.width
                    text: settings.keyTitle
                    font: Theme.font(11.5)
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                }
                SecureField {
                    objectName: "keyField"
                    width: parent.width
                    prompt: settings.keyPlaceholder
                    Accessible.name: settings.keyTitle
                    onTextEdited: settings.setTypedKey(text)
                }
            }
            Warning {
                objectName: "keyProblem"
                width: parent.width
                visible: settings.hasKeyProblem
                text: settings.keyProblem
            }
            Note {
                objectName: "closingNote"
                width: parent.width
                text: settings.closingNote
            }
        }

        InstrumentButton {
            objectName: "runSetupButton"
            text: settings.runSetupTitle
            tint: Theme.textSecondary
            onClicked: settings.runSetupAgain()
        }

        // Both buttons at the trailing end, Close before Save.
        Row {
            anchors.right: parent.right
            spacing: 8

            InstrumentButton {
                objectName: "closeButton"
                text: settings.closeTitle
                tint: Theme.textSecondary
                onClicked: settings.close()
            }
            InstrumentButton {
                objectName: "saveButton"
                text: settings.saveTitle
                filled: true
                enabled: settings.canSave
                onClicked: settings.save()
            }
        }
    }
}
