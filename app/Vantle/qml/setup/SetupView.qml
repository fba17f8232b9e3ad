import QtQuick
import QtQuick.Layouts
import Vantle

// The first-run setup wizard: step counter, progress capsules, the step's title and text, the
// step's own content and the button row at the bottom. Its view model lives as long as it does,
// so each time the wizard is made it starts afresh. Only the current step's content exists.
Item {
    id: root

    // The application state, observed through its facade.
    required property AppStateFacade state

    property bool shown: false
    property int shownStep: vm.step

    // One step's capsule, lit up to the current step; the colour change is the wizard's one
    // motion, 150 ms, ease-out.
    component Capsule: ProgressCapsule {
        required property int position
        required property int current
        lit: position <= current
        Behavior on color {
            ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    function showStepContent() {
        switch (vm.step) {
        case Setup.Step.Language:
            content.setSource("LanguageChoices.qml", { wizard: vm })
            break
        case Setup.Step.Level:
            content.setSource("LevelChoices.qml", { wizard: vm })
            break
        case Setup.Step.ApiKey:
            content.setSource("KeyStep.qml", { wizard: vm })
            break
        case Setup.Step.Microphone:
            content.setSource("MicStep.qml", { wizard: vm })
            break
        case Setup.Step.Screen:
            content.setSource("ScreenStep.qml", { wizard: vm })
            break
        case Setup.Step.Editor:
            content.setSource("EditorStep.qml", { wizard: vm })
            break
        case Setup.Step.Done:
            content.setSource("DoneOrb.qml", { levelSource: root.state })
            break
        }
    }

    onShownStepChanged: {
        if (!shown)
            return
        showStepContent()
        contentFade.restart()
    }
    Component.onCompleted: {
        showStepContent()
        shown = true
    }

    SetupVM {
        id: vm
        state: root.state
    }

    // Return is the default action only while it can act; the key field's own Return covers the
    // rest, so one press never advances twice.
    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        enabled: vm.canAdvance
        onActivated: vm.next()
    }

    FontMetrics {
        id: bodyMetrics
        font: Theme.font(12.5)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 8
        anchors.bottomMargin: 18
        spacing: 0

        PlainText {
            objectName: "stepCounter"
            text: vm.counter
            font: Theme.monoFont(10, Font.DemiBold, 1.1)
            color: Theme.textMuted
        }

        RowLayout {
            objectName: "progress"
            Layout.topMargin: 8
            Layout.fillWidth: true
            spacing: 4
            Accessible.ignored: true

            Capsule { objectName: "capsule0"; position: 0; current: vm.step }
            Capsule { objectName: "capsule1"; position: 1; current: vm.step }
            Capsule { objectName: "capsule2"; position: 2; current: vm.step }
            Capsule { objectName: "capsule3"; position: 3; current: vm.step }
            Capsule { objectName: "capsule4"; position: 4; current: vm.step }
            Capsule { objectName: "capsule5"; position: 5; current: vm.step }
            Capsule { objectName: "capsule6"; position: 6; current: vm.step }
        }

        PlainText {
            objectName: "stepTitle"
            Layout.topMargin: 18
            Layout.fillWidth: true
            text: vm.title
            font: Theme.font(18, Font.DemiBold)
            wrapMode: Text.Wrap
        }

        PlainText {
            objectName: "stepBody"
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: vm.body
            font: bodyMetrics.font
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: bodyMetrics.height + 2
        }

        Loader {
            id: content
            objectName: "stepContent"
            Layout.topMargin: 18
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 16
        }

        WizardFooter {
            objectName: "footer"
            Layout.fillWidth: true
            wizard: vm
        }
    }

    NumberAnimation {
        id: contentFade
        target: content
        property: "opacity"
        from: 0
        to: 1
        duration: 150
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }
}
