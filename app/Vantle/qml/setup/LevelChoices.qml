import QtQuick
import QtQuick.Layouts
import Vantle

// The level step's rows: each level's name over its help text, in the state's language; a tap
// sets the level, also the one already chosen.
Column {
    id: list

    required property SetupVM wizard

    spacing: 8

    Repeater {
        model: list.wizard.levelNames.length

        ChoiceRow {
            required property int index
            objectName: "levelRow" + index
            width: list.width
            selected: list.wizard.chosenLevel === index
            Accessible.name: list.wizard.levelNames[index]
            Accessible.description: list.wizard.levelHelps[index]
            onClicked: list.wizard.chooseLevel(index)

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                PlainText {
                    objectName: "levelName"
                    text: list.wizard.levelNames[index]
                    font: Theme.font(13.5, Font.DemiBold)
                    Accessible.ignored: true
                }
                PlainText {
                    objectName: "levelHelp"
                    Layout.fillWidth: true
                    text: list.wizard.levelHelps[index]
                    font: Theme.font(11.5)
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
            }
        }
    }
}
