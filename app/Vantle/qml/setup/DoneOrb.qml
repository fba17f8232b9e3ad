import QtQuick
import Vantle

// The last step's content: the orb alone, idle whatever the phase, 96 px, centred across the
// width it is given.
Item {
    id: done

    // What the orb reads its levels from: the application state's facade.
    property AppStateFacade levelSource: null

    implicitHeight: 96

    Orb {
        objectName: "doneOrb"
        anchors.centerIn: parent
        width: 96
        height: 96
        mode: Phase.OrbMode.Idle
        state: done.levelSource
    }
}
