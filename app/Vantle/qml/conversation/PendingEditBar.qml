import QtQuick
import QtQuick.Layouts
import Vantle

// The tutor's proposed edit, waiting for the learner: the file, what the change does, and View
// diff, Ignore and Apply. The panel shows it only while an edit is pending; it spans the width it
// is given.
Rectangle {
    id: root

    required property AppStateFacade state

    Layout.fillWidth: true
    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 20
    color: Theme.tinted(Theme.accent, 0.06)

    PendingEditVM {
        id: vm
        state: root.state
    }

    Rectangle {
        objectName: "barTopLine"
        z: 1
        width: parent.width
        height: 1
        color: Theme.tinted(Theme.accent, 0.3)
    }

    ColumnLayout {
        id: content
        x: 14
        y: 10
        width: Math.max(0, root.width - 28)
        spacing: 8

        RowLayout {
            spacing: 6
            Layout.fillWidth: true

            Glyph {
                name: "pencil.line"
                size: 11
                color: Theme.accent
                Layout.preferredWidth: 11
                Layout.preferredHeight: 11
            }
            PlainText {
                objectName: "barCaption"
                text: vm.caption
                font: Theme.monoFont(10, Font.DemiBold, 0.9)
                color: Theme.accent
            }
            PlainText {
                objectName: "barPath"
                text: vm.path
                font: Theme.monoFont(10.5, Font.Medium)
                color: Theme.textSecondary
                maximumLineCount: 1
                elide: Text.ElideLeft
                Layout.fillWidth: true
            }
        }

        PlainText {
            objectName: "barSummary"
            text: vm.summary
            font: Theme.font(12)
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            InstrumentButton {
                objectName: "viewDiffButton"
                text: vm.viewDiffText
                tint: Theme.textSecondary
                onClicked: vm.viewDiff()
            }
            Item {
                Layout.fillWidth: true
            }
            InstrumentButton {
                objectName: "ignoreButton"
                text: vm.ignoreText
                tint: Theme.textSecondary
                onClicked: vm.ignore()
            }
            InstrumentButton {
                objectName: "applyButton"
                text: vm.applyText
                tint: Theme.accent
                filled: true
                onClicked: vm.apply()
            }
        }
    }
}
