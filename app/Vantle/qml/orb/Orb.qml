import QtQuick
import Vantle

// The animated orb of `mode`, drawn centred on the smaller side from the levels of `state` (the
// application state's facade, read once per drawn frame). While its window is exposed it draws
// every display frame where the picture turns or waves, and only as the breath moves it where that
// is all that moves; under Reduce Motion outside a live conversation it stands still at time 0.
// Assistive technology skips it: the control around it carries the spoken name.
Item {
    id: root

    // A Phase.OrbMode value.
    property int mode: Phase.OrbMode.Idle
    property AppStateFacade state
    readonly property alias animated: orb.animated

    Accessible.ignored: true

    OrbItem {
        id: orb
        objectName: "orbItem"
        anchors.fill: parent
        mode: root.mode
        levelSource: root.state
        reduceMotion: MotionPreference.reduceMotion
    }

    FrameAnimation {
        running: orb.everyFrame
        onTriggered: orb.tick()
    }
}
