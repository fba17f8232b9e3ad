import QtQuick
import Vantle

// The panel root's view: the compact strip while compact, the full panel otherwise. The view that
// goes is destroyed and the one that comes is built afresh, so the wizard's and the sheet's own
// state never outlive their view. Nothing is drawn around it.
Item {
    id: root

    required property AppStateFacade state

    implicitWidth: view.implicitWidth
    implicitHeight: view.implicitHeight

    PanelRootVM {
        id: panelRoot
        state: root.state
    }

    Loader {
        id: view
        objectName: "panelView"
        anchors.fill: parent
    }

    function place() {
        view.setSource(panelRoot.compact ? "MiniNuboView.qml" : "NuboView.qml", { state: root.state });
    }
    readonly property bool compact: panelRoot.compact
    // Until it is complete its model may not have seen the state yet: placing earlier would build
    // a view only to replace it.
    property bool placing: false
    onCompactChanged: if (placing) place()
    Component.onCompleted: {
        placing = true;
        place();
    }
}
