import QtQuick
import QtQuick.Layouts
import Vantle

// The full panel: one column, the top bar first, then either the setup wizard alone or the working
// sections with their two hairlines. It never lays out narrower than 320 or lower than 480 (a
// smaller window clips it), draws Theme.base behind everything and gives stock controls a dark
// palette with the accent tint. It also hosts the settings window.
Rectangle {
    id: root

    required property AppStateFacade state

    implicitWidth: 340
    implicitHeight: 560
    color: Theme.base
    clip: true

    palette.window: Theme.base
    palette.windowText: Theme.textPrimary
    palette.base: Theme.field
    palette.alternateBase: Theme.raised
    palette.text: Theme.textPrimary
    palette.button: Theme.field
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.base
    palette.placeholderText: Theme.textMuted
    palette.toolTipBase: Theme.raised
    palette.toolTipText: Theme.textPrimary

    PanelVM {
        id: panel
        state: root.state
    }

    component Hairline: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.hairline
    }

    ColumnLayout {
        id: column
        objectName: "panelColumn"
        width: Math.max(320, root.width)
        height: Math.max(480, root.height)
        spacing: 0

        TopBar {
            objectName: "topBar"
            Layout.fillWidth: true
            state: root.state
        }

        // Made each time setup is incomplete and destroyed when it completes, so every wizard
        // starts at its first step.
        Loader {
            id: wizard
            objectName: "setupSection"
            readonly property bool wanted: !panel.setupComplete
            // Until the panel is complete its model may not have seen the state yet: deciding
            // earlier would build a wizard only to drop it.
            property bool decided: false
            visible: wanted
            Layout.fillWidth: true
            Layout.fillHeight: true
            function place() {
                if (wanted)
                    setSource("SetupView.qml", { state: root.state });
                else if (item)
                    source = "";
            }
            onWantedChanged: if (decided) place()
            Component.onCompleted: {
                decided = true;
                place();
            }
        }

        Hero {
            objectName: "hero"
            visible: panel.setupComplete
            Layout.fillWidth: true
            state: root.state
        }
        Readouts {
            objectName: "readouts"
            visible: panel.setupComplete
            Layout.fillWidth: true
            state: root.state
        }
        AccessStrip {
            objectName: "accessStrip"
            visible: panel.setupComplete && present
            Layout.fillWidth: true
            state: root.state
        }
        Hairline {
            objectName: "firstHairline"
            visible: panel.setupComplete
        }
        Transcript {
            objectName: "transcript"
            visible: panel.setupComplete
            state: root.state
        }
        PendingEditBar {
            objectName: "pendingEditBar"
            visible: panel.setupComplete && panel.hasPendingEdit
            state: root.state
        }
        NoticeStrip {
            objectName: "noticeStrip"
            Layout.fillWidth: true
            visible: panel.setupComplete && panel.hasNotice
            text: panel.notice
        }
        Hairline {
            objectName: "secondHairline"
            visible: panel.setupComplete
        }
        Composer {
            objectName: "composer"
            visible: panel.setupComplete
            state: root.state
        }
    }

    SettingsWindow {
        objectName: "settingsWindow"
        state: root.state
        panel: root.Window.window
    }
}
