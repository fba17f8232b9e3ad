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
    // Closing gives the panel the keyboard back when it had it, so Return reaches the panel (the
    // wizard after "Run setup again") without a click first.
    FocusReturn {
        id: focusBack
        panel: root.panel
        over: root
    }

    function present() {
        sheet.setSource("SettingsSheet.qml", { state: root.state });
        const frame = host.frameOver(root.panel, Qt.size(root.width, root.height));
        root.x = frame.x;
        root.y = frame.y;
        focusBack.remember();
        root.show();
        root.requestActivate();
    }

    function withdraw() {
        root.hide();
        sheet.source = "";
        focusBack.giveBack();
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
