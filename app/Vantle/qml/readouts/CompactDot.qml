import QtQuick
import Vantle

// One status dot of the compact strip: a 6×6 dot centred in a 44×8 frame, all of which shows the
// help text (also its spoken name). Clicks reach `clicked` only when `acts` is set.
Item {
    id: root

    property string help
    property color ringColor: "transparent"
    property color fillColor: "transparent"
    property bool acts: false

    signal clicked()

    implicitWidth: 44
    implicitHeight: 8
    Accessible.name: root.help
    Accessible.role: root.acts ? Accessible.Button : Accessible.StaticText
    Accessible.onPressAction: if (root.acts) root.clicked()

    SignalDot {
        objectName: "compactDotCircle"
        anchors.centerIn: parent
        width: 6
        height: 6
        ringColor: root.ringColor
        fillColor: root.fillColor
    }

    PlainToolTip {
        anchors.fill: parent
        text: root.help
    }

    TapHandler {
        enabled: root.acts
        onTapped: root.clicked()
    }
}
