import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantle

// The panel's last row: the talk/end button and the question field, which edits the state's
// draft; Return hands the draft to the state.
Item {
    id: root

    required property AppStateFacade state

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34 + 24

    ComposerVM {
        id: vm
        state: root.state
    }

    RowLayout {
        id: row
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        height: 34
        spacing: 10

        T.AbstractButton {
            id: talk
            objectName: "talkButton"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            padding: 0
            enabled: vm.talkEnabled
            Accessible.role: Accessible.Button
            Accessible.name: vm.talkLabel
            onClicked: vm.talk()

            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    name: vm.talkGlyph
                    size: 13
                    color: vm.talkTint
                }
            }
            background: Rectangle {
                radius: 8
                color: Theme.tinted(vm.talkTint, 0.12)
                border.width: 1
                border.color: Theme.tinted(vm.talkTint, 0.5)
            }

            PlainToolTip {
                objectName: "talkTip"
                anchors.fill: parent
                text: vm.talkHelp
            }
        }

        T.TextField {
            id: field
            objectName: "questionField"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            leftPadding: 10
            rightPadding: 10
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            enabled: vm.fieldEnabled
            font: Theme.font(13)
            color: Theme.textPrimary
            selectionColor: Theme.tinted(Theme.accent, 0.35)
            selectedTextColor: Theme.textPrimary
            text: vm.draft
            // Only the learner's edits go back: the state's own writes arrive through vm.draft.
            onTextEdited: vm.setDraft(text)
            onAccepted: vm.send()

            background: Rectangle {
                radius: 8
                color: Theme.field
                border.width: 1
                border.color: Theme.hairline
            }

            PlainText {
                objectName: "questionPlaceholder"
                x: field.leftPadding
                width: Math.max(0, field.width - field.leftPadding - field.rightPadding)
                height: field.height
                verticalAlignment: Text.AlignVCenter
                visible: field.length === 0 && field.preeditText.length === 0
                text: vm.placeholder
                font: Theme.font(13)
                color: Theme.textMuted
                elide: Text.ElideRight
            }
        }
    }
}
