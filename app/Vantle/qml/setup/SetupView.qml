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

    // The wizard's one motion: colours and opacities, 150 ms, ease-out.
    readonly property list<real> easeOut: [0, 0, 0.58, 1, 1, 1]
    property bool shown: false
    property int shownStep: vm.step

    onShownStepChanged: if (shown) contentFade.restart()
    Component.onCompleted: shown = true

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

            Repeater {
                model: 7
                ProgressCapsule {
                    required property int index
                    objectName: "capsule" + index
                    lit: index <= vm.step
                    Behavior on color {
                        ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: root.easeOut }
                    }
                }
            }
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
            // The key, microphone, screen and editor steps bring their own content.
            sourceComponent: {
                switch (vm.step) {
                case Setup.Step.Language:
                    return languageStep
                case Setup.Step.Level:
                    return levelStep
                case Setup.Step.Done:
                    return doneStep
                default:
                    return null
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 16
        }

        WizardFooter {
            objectName: "footer"
            Layout.fillWidth: true
            wizard: vm
            easeOut: root.easeOut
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
        easing.bezierCurve: root.easeOut
    }

    Component {
        id: languageStep
        LanguageChoices { wizard: vm }
    }

    Component {
        id: levelStep
        LevelChoices { wizard: vm }
    }

    Component {
        id: doneStep
        // The orb alone, idle whatever the phase, centred across the column.
        Item {
            implicitHeight: 96
            OrbItem {
                id: orb
                objectName: "doneOrb"
                anchors.centerIn: parent
                width: 96
                height: 96
                mode: Phase.OrbMode.Idle
                levelSource: root.state
            }
            FrameAnimation {
                running: orb.animated
                onTriggered: orb.tick()
            }
        }
    }
}
