import QtQuick
import QtQuick.Layouts
import Vantle

// The full panel's first row: the status dot and word, then (once setup is complete) the level
// menu and the mini-mode button, and always the settings button. 78 px at the leading end clear the
// window's own buttons; the row is 28 high with 6 below. Its empty parts take no press, so the
// window moves from there.
Item {
    id: root

    required property AppStateFacade state

    implicitWidth: row.implicitWidth + 90
    implicitHeight: 34

    StatusModel {
        id: status
        state: root.state
    }
    TopBarVM {
        id: bar
        state: root.state
    }

    RowLayout {
        id: row
        x: 78
        width: Math.max(0, root.width - 90)
        height: 28
        spacing: 8

        Rectangle {
            objectName: "statusDot"
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6
            radius: 3
            color: status.colour
        }
        PlainText {
            objectName: "statusWord"
            Layout.fillWidth: true
            // Whole pixels: the layout rounds a fractional width down, which would cut the word.
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.minimumWidth: 0
            text: status.word
            font: Theme.monoFont(10.5, Font.DemiBold, 1.1)
            color: status.wordColour
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.description: status.help

            PlainToolTip {
                objectName: "statusTip"
                anchors.fill: parent
                text: status.help
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        LevelMenu {
            objectName: "levelMenu"
            visible: bar.setupComplete
            state: root.state
        }
        GlyphButton {
            objectName: "miniButton"
            visible: bar.setupComplete
            glyph: "arrow.down.right.and.arrow.up.left"
            glyphSize: 10.5
            help: bar.miniModeHelp
            text: bar.miniModeHelp
            onClicked: bar.showMini()
        }
        GlyphButton {
            objectName: "settingsButton"
            glyph: "slider.horizontal.3"
            glyphSize: 12
            help: bar.settingsHelp
            text: bar.settingsHelp
            onClicked: bar.showSettings()
        }
    }
}
