import QtQuick
import QtQuick.Templates as T
import Vantle

// The talk button: the animated orb of the state's mode and, while the orb is idle, the microphone
// over it. Only the circle inscribed in its square takes a press, which starts the talk toggle. It
// is disabled by the talk rule without a look of its own for it (the orb shows the state), and its
// help text shows over it while it is disabled, too.
PlainToolTip {
    id: root

    required property AppStateFacade state
    // The side of the square; the orb fills it.
    property real size: 136
    property real glyphSize: 17
    // The help text; the compact strip gives its own.
    property string help: talk.help

    width: size
    height: size
    text: help

    OrbButtonVM {
        id: talk
        state: root.state
    }

    T.AbstractButton {
        id: button
        objectName: "talkButton"
        width: root.size
        height: root.size
        padding: 0
        enabled: talk.enabled
        focusPolicy: Qt.NoFocus
        containmentMask: CircleMask {
            width: button.width
            height: button.height
        }
        Accessible.role: Accessible.Button
        Accessible.name: talk.label

        contentItem: Item {
            Orb {
                objectName: "orb"
                anchors.fill: parent
                mode: talk.orbMode
                state: root.state
            }
            Glyph {
                objectName: "micGlyph"
                anchors.centerIn: parent
                visible: talk.showMic
                name: "mic.fill"
                size: root.glyphSize
                color: Theme.base
                opacity: 0.85
            }
        }
        background: null

        onClicked: talk.toggleListening()
    }
}
