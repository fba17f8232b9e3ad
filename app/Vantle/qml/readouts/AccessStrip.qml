import QtQuick
import Vantle

// The access prompt under the readouts: its sentence and, when it offers one, the button that does
// it. Present only while there is a prompt; its texts come from the state (a project's name from
// the editor) and are shown as plain text.
Item {
    id: root

    required property AppStateFacade state

    // Whether there is a prompt; the place that holds the strip shows it only then.
    readonly property bool present: prompt.shown

    visible: present
    implicitWidth: stack.implicitWidth + 28
    implicitHeight: prompt.shown ? stack.implicitHeight + 20 : 0

    AccessPromptVM {
        id: prompt
        state: root.state
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.tinted(Theme.warn, 0.06)
    }
    Rectangle {
        objectName: "accessTopLine"
        width: parent.width
        height: 1
        color: Theme.tinted(Theme.warn, 0.25)
    }

    Column {
        id: stack
        x: 14
        y: 10
        width: root.width - 28
        spacing: 8

        PlainText {
            objectName: "accessMessage"
            width: parent.width
            text: prompt.message
            font: Theme.font(11.5)
            color: Theme.textSecondary
            wrapMode: Text.Wrap
        }
        InstrumentButton {
            objectName: "accessButton"
            visible: prompt.hasButton
            width: Math.min(implicitWidth, parent.width)
            text: prompt.button
            tint: Theme.warn
            enabled: !prompt.busy
            Accessible.name: prompt.button
            onClicked: prompt.press()
        }
    }
}
