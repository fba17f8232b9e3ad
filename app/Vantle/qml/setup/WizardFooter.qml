import QtQuick
import QtQuick.Layouts
import Vantle

// The wizard's button row: Back (not on the first step), a spacer, Skip while the step may be
// skipped, and Next (Start on the last step), disabled while the step cannot be left.
RowLayout {
    id: footer

    required property SetupVM wizard

    spacing: 8

    InstrumentButton {
        objectName: "backButton"
        visible: footer.wizard.showBack
        text: footer.wizard.backText
        tint: Theme.textSecondary
        onClicked: footer.wizard.move(-1)
    }

    Item {
        Layout.fillWidth: true
    }

    InstrumentButton {
        objectName: "skipButton"
        visible: footer.wizard.canSkip
        text: footer.wizard.skipText
        tint: Theme.textSecondary
        onClicked: footer.wizard.move(1)
    }

    InstrumentButton {
        objectName: "nextButton"
        text: footer.wizard.nextText
        tint: Theme.accent
        filled: true
        enabled: footer.wizard.canAdvance
        onClicked: footer.wizard.next()
        // The wizard's one motion: 150 ms, ease-out.
        Behavior on opacity {
            NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }
}
