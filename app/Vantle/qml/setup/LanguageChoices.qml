import QtQuick
import Vantle

// The language step's rows: each language's flag and own name, the same in every interface
// language; a tap sets the language, also the one already chosen.
Column {
    id: list

    required property SetupVM wizard

    spacing: 8

    Repeater {
        model: list.wizard.languageNames.length

        ChoiceRow {
            required property int index
            objectName: "languageRow" + index
            width: list.width
            selected: list.wizard.chosenLanguage === index
            // The name alone is spoken, not the flag or the check symbol.
            Accessible.name: list.wizard.languageNames[index]
            onClicked: list.wizard.chooseLanguage(index)

            PlainText {
                objectName: "languageFlag"
                text: list.wizard.languageFlags[index]
                // Without an emoji font the country's letters stand in, at the name's size.
                font: list.wizard.flagsDrawn ? Theme.font(26) : Theme.monoFont(14, Font.DemiBold)
                Accessible.ignored: true
            }
            PlainText {
                objectName: "languageName"
                text: list.wizard.languageNames[index]
                font: Theme.font(14, Font.DemiBold)
                Accessible.ignored: true
            }
        }
    }
}
