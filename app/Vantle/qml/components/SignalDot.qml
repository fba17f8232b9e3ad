import QtQuick

// A status dot: a ring stroked 1.2 px inside its edge, and in front of it a disc, each in its own
// colour (transparent for none).
Item {
    id: root

    property color ringColor: "transparent"
    property color fillColor: "transparent"

    implicitWidth: 7
    implicitHeight: 7

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.2
        border.color: root.ringColor
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.fillColor
        antialiasing: true
    }
}
