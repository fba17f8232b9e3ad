import QtQuick
import QtQuick.Layouts
import Vantle

// The row of connection readouts: editor | project | screen, sharing the width, padded 6 px at the
// sides and 10 px below. Fills the width its place gives it.
Item {
    id: root

    required property AppStateFacade state

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 10

    ReadoutsVM {
        id: readouts
        state: root.state
    }

    component Separator: Rectangle {
        Layout.preferredWidth: 1
        Layout.preferredHeight: 14
        Layout.alignment: Qt.AlignVCenter
        color: Theme.hairline
        antialiasing: true
    }

    RowLayout {
        id: row
        x: 6
        y: 0
        width: root.width - 12
        spacing: 0

        Readout {
            objectName: "editorReadout"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            title: readouts.editor.title
            help: readouts.editor.help
            name: readouts.editor.accessibleName
            ringColor: readouts.editor.ringColour
            fillColor: readouts.editor.fillColour
            titleColor: readouts.editor.titleColour
            onClicked: readouts.pressEditor()
        }
        Separator { objectName: "readoutSeparator" }
        Readout {
            objectName: "projectReadout"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            title: readouts.project.title
            help: readouts.project.help
            name: readouts.project.accessibleName
            ringColor: readouts.project.ringColour
            fillColor: readouts.project.fillColour
            titleColor: readouts.project.titleColour
            onClicked: readouts.pressProject()
        }
        Separator { objectName: "readoutSeparator" }
        Readout {
            objectName: "screenReadout"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            title: readouts.screen.title
            help: readouts.screen.help
            name: readouts.screen.accessibleName
            ringColor: readouts.screen.ringColour
            fillColor: readouts.screen.fillColour
            titleColor: readouts.screen.titleColour
            onClicked: readouts.pressScreen()
        }
    }
}
