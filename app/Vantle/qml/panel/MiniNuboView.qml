import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantle

// The compact strip, 60×136 on Theme.base: the talk orb 8 from the top, the status dots, and the
// expand button 8 from the bottom, the spare height shared equally between the gaps.
Rectangle {
    id: root

    required property AppStateFacade state

    implicitWidth: 60
    implicitHeight: 136
    color: Theme.base

    MiniPanelVM {
        id: mini
        state: root.state
    }
    CompactOrbVM {
        id: compactModel
        state: root.state
    }

    ColumnLayout {
        id: strip
        objectName: "compactStrip"
        width: 60
        height: 136
        anchors.centerIn: parent
        spacing: 0

        Item {
            objectName: "orbPlace"
            Layout.topMargin: 8
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            Layout.alignment: Qt.AlignHCenter
            OrbButton {
                state: root.state
                size: 46
                glyphSize: 8
                help: compactModel.help
            }
        }
        Item {
            Layout.fillHeight: true
        }
        Item {
            objectName: "dotsPlace"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignHCenter
            CompactDots {
                anchors.fill: parent
                state: root.state
            }
        }
        Item {
            Layout.fillHeight: true
        }
        T.AbstractButton {
            id: expand
            objectName: "expandButton"
            Layout.bottomMargin: 8
            Layout.preferredWidth: 44
            Layout.preferredHeight: 26
            Layout.alignment: Qt.AlignHCenter
            padding: 0
            focusPolicy: Qt.NoFocus
            text: mini.expandHelp
            Accessible.role: Accessible.Button
            Accessible.name: mini.expandHelp

            background: Rectangle {
                radius: 6
                color: Theme.field
                border.width: 1
                border.color: Theme.hairline
            }
            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    name: "arrow.up.left.and.arrow.down.right"
                    size: 10.5
                    color: Theme.textSecondary
                }
            }

            PlainToolTip {
                anchors.fill: parent
                text: mini.expandHelp
            }

            onClicked: mini.expand()
        }
    }
}
