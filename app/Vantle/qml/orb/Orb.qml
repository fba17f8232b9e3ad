import QtQuick
import Vantle

// The animated orb of `mode`, drawn centred on the smaller side from the levels of `state` (the
// application state's facade, read once per frame). It ticks once per frame while its window is
// shown, except under Reduce Motion outside a live conversation, where it stands still at time 0.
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
        running: orb.animated
        onTriggered: orb.tick()
    }
}
