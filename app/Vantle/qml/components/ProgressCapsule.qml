import QtQuick
import QtQuick.Layouts
import Vantle

// One step's thin capsule in the wizard's progress row, lit up to the current step. It has no width
// of its own: capsules in a row share its width.
Rectangle {
    property bool lit: false

    implicitHeight: 3
    Layout.fillWidth: true
    Layout.preferredHeight: 3
    radius: height / 2
    color: lit ? Theme.accent : Theme.hairline
}
