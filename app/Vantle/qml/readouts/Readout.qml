import QtQuick
import QtQuick.Templates as T
import Vantle

// One connection readout: the signal dot with the title 6 px beside it, centred in a cell at least
// 24 px high that takes the clicks over its whole rectangle. It is never disabled: the action
// decides at the click whether there is anything to do.
T.AbstractButton {
    id: control

    property string title
    property string help
    property string name
    property color ringColor: "transparent"
    property color fillColor: "transparent"
    property color titleColor: Theme.textSecondary

    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(24, content.implicitHeight)
    padding: 0
    focusPolicy: Qt.NoFocus
    Accessible.name: control.name
    Accessible.role: Accessible.Button

    contentItem: Item {}
    background: Item {}

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6

        SignalDot {
            objectName: "readoutDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            ringColor: control.ringColor
            fillColor: control.fillColor
        }
        PlainText {
            objectName: "readoutTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: control.title
            font: Theme.monoFont(10, Font.Medium, 0.9)
            color: control.titleColor
        }
    }

    PlainToolTip {
        anchors.fill: parent
        text: control.help
    }
}
