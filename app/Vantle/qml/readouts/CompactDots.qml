import QtQuick
import Vantle

// The compact strip's editor, project and screen dots, 6 px apart: 44×36 in all. The screen dot
// toggles sharing, as the full panel's screen readout does; the other two only report.
Column {
    id: root

    required property AppStateFacade state

    spacing: 6

    CompactDotsVM {
        id: dots
        state: root.state
    }

    CompactDot {
        objectName: "editorDot"
        help: dots.editor.help
        ringColor: dots.editor.ringColour
        fillColor: dots.editor.fillColour
    }
    CompactDot {
        objectName: "projectDot"
        help: dots.project.help
        ringColor: dots.project.ringColour
        fillColor: dots.project.fillColour
    }
    CompactDot {
        objectName: "screenDot"
        help: dots.screen.help
        ringColor: dots.screen.ringColour
        fillColor: dots.screen.fillColour
        acts: true
        onClicked: dots.pressScreen()
    }
}
