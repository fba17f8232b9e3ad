import QtQuick
import Vantle

// The settings sheet as a window of its own: transient for the panel window and modal to it, at
// the panel's top centre (kept on the screen), 360 wide and as high as the sheet. It shows while
// the state says so; each showing builds a new sheet. Any dismissal (the window manager's close,
// Escape) writes showingSettings false and nothing else.
Window {
    id: root

    required property AppStateFacade state
    // The panel window it stands over.
    property var panel: null

    readonly property bool shown: host.shown
    // Whether the panel had the keyboard when this showing began: closing gives it back then, so
    // Return reaches the panel (the wizard after "Run setup again") without a click first.
    property bool panelHadFocus: false

    transientParent: root.panel
    modality: Qt.WindowModal
    flags: Qt.Dialog
    title: host.title
    color: Theme.raised
    width: 360
    minimumWidth: 360
    maximumWidth: 360
    height: Math.max(48, sheet.implicitHeight)
    visible: false

    SettingsHostVM {
        id: host
        state: root.state
    }

    function present() {
        sheet.setSource("SettingsSheet.qml", { state: root.state });
        const frame = host.frameOver(root.panel, Qt.size(root.width, root.height));
        root.x = frame.x;
        root.y = frame.y;
        root.panelHadFocus = root.panel !== null && root.panel.active;
        root.show();
        root.requestActivate();
    }

    function withdraw() {
        root.hide();
        sheet.source = "";
        if (root.panelHadFocus && root.panel !== null) {
            giveFocusBack.tries = 0;
            giveFocusBack.start();
        }
        root.panelHadFocus = false;
    }

    // The window manager picks a window for the focus only once this one is gone, and may pick
    // another: the panel asks again until it has the focus, for a second at most.
    Timer {
        id: giveFocusBack
        property int tries: 0
        interval: 100
        repeat: true
        onTriggered: {
            // Right after the hide the panel may still count as active through this window.
            const settled = giveFocusBack.tries > 0 && root.panel !== null && root.panel.active;
            if (settled || root.visible || root.panel === null || !root.panel.visible || giveFocusBack.tries >= 10) {
                giveFocusBack.stop();
                return;
            }
            giveFocusBack.tries += 1;
            root.panel.requestActivate();
        }
    }

    // Until it is complete its model may not have seen the state yet: presenting earlier would
    // build a sheet only to build it again.
    property bool settled: false
    onShownChanged: if (settled) shown ? present() : withdraw()
    Component.onCompleted: {
        settled = true;
        if (shown)
            present();
    }
    onClosing: host.dismiss()

    Shortcut {
        sequence: "Escape"
        onActivated: host.dismiss()
    }

    Item {
        anchors.fill: parent
        palette.window: Theme.raised
        palette.windowText: Theme.textPrimary
        palette.base: Theme.field
        palette.text: Theme.textPrimary
        palette.button: Theme.field
        palette.buttonText: Theme.textPrimary
        palette.highlight: Theme.accent
        palette.highlightedText: Theme.base
        palette.placeholderText: Theme.textMuted

        Loader {
            id: sheet
            objectName: "settingsSheet"
            width: parent.width
            focus: true
        }
    }
}
