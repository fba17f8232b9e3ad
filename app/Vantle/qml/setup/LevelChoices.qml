import QtQuick
import QtQuick.Layouts
import Vantle

// The level step's rows: each level's name over its help text, in the state's language; a tap
// sets the level, also the one already chosen.
Column {
    id: choices

    required property SetupVM wizard

    component LevelRow: ChoiceRow {
        id: row
        required property SetupVM wizard
        // Index into the model's level lists, beginner first.
        required property int level

        selected: row.wizard.chosenLevel === row.level
        Accessible.name: row.wizard.levelNames[row.level]
        Accessible.description: row.wizard.levelHelps[row.level]
        onClicked: row.wizard.chooseLevel(row.level)

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            PlainText {
                objectName: "levelName"
                text: row.wizard.levelNames[row.level]
                font: Theme.font(13.5, Font.DemiBold)
                Accessible.ignored: true
            }
            // Wraps onto as many lines as it needs; the row grows.
            PlainText {
                objectName: "levelHelp"
                Layout.fillWidth: true
                text: row.wizard.levelHelps[row.level]
                font: Theme.font(11.5)
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }

    spacing: 8

    LevelRow { objectName: "levelRow0"; width: choices.width; wizard: choices.wizard; level: 0 }
    LevelRow { objectName: "levelRow1"; width: choices.width; wizard: choices.wizard; level: 1 }
    LevelRow { objectName: "levelRow2"; width: choices.width; wizard: choices.wizard; level: 2 }
}
