import QtQuick
import QtQuick.Layouts
import Vantle

// The full panel: one column, the top bar first, then either the setup wizard alone or the working
// sections with their two hairlines. It never lays out narrower than 320 or lower than 480 (a
// smaller window clips it), draws Theme.base behind everything and gives stock controls a dark
// palette with the accent tint. It also hosts the settings window.
//
// Each section below the bar is the module file of its name, placed by a Loader with the facade as
// its `state`; a file the module does not have yet leaves its place empty. `sectionUrls` maps a
// section's name to another file (tests put stand-ins there).
Rectangle {
    id: root

    required property AppStateFacade state
    property var sectionUrls: ({})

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

    function sectionUrl(name: string): url {
        const chosen = root.sectionUrls[name];
        return chosen !== undefined ? chosen : panel.moduleFile(name);
    }

    component Hairline: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.hairline
    }

    // A section made from a file while `present`, gone (with its space) otherwise.
    component Section: Loader {
        id: section
        property url file
        property AppStateFacade facade
        property bool present: true
        visible: present
        Layout.fillWidth: true
        function place() {
            if (section.present)
                section.setSource(section.file, { state: section.facade });
            else
                section.source = "";
        }
        onPresentChanged: place()
        Component.onCompleted: place()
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

        Section {
            objectName: "setupSection"
            file: root.sectionUrl("SetupView")
            facade: root.state
            present: !panel.setupComplete
            Layout.fillHeight: true
        }

        Section {
            objectName: "heroSection"
            file: root.sectionUrl("Hero")
            facade: root.state
            present: panel.setupComplete
        }
        Section {
            objectName: "readoutsSection"
            file: root.sectionUrl("Readouts")
            facade: root.state
            present: panel.setupComplete
        }
        Section {
            objectName: "accessSection"
            file: root.sectionUrl("AccessStrip")
            facade: root.state
            present: panel.setupComplete
        }
        Hairline {
            objectName: "firstHairline"
            visible: panel.setupComplete
        }
        Section {
            objectName: "transcriptSection"
            file: root.sectionUrl("Transcript")
            facade: root.state
            present: panel.setupComplete
            Layout.fillHeight: true
            Layout.minimumHeight: 72
        }
        Section {
            objectName: "pendingEditSection"
            file: root.sectionUrl("PendingEditBar")
            facade: root.state
            present: panel.setupComplete && panel.hasPendingEdit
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
        Section {
            objectName: "composerSection"
            file: root.sectionUrl("Composer")
            facade: root.state
            present: panel.setupComplete
        }
    }

    SettingsWindow {
        state: root.state
        panel: root.Window.window
        sheetUrl: root.sectionUrl("SettingsSheet")
    }
}
