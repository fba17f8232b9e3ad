import QtQuick
import Vantle

// The language step's rows: each language's flag and own name, the same in every interface
// language; a tap sets the language, also the one already chosen.
Column {
    id: choices

    required property SetupVM wizard

    component LanguageRow: ChoiceRow {
        id: row
        required property SetupVM wizard
        // Index into the model's language lists.
        required property int language

        selected: row.wizard.chosenLanguage === row.language
        // The name alone is spoken, not the flag or the check symbol.
        Accessible.name: row.wizard.languageNames[row.language]
        onClicked: row.wizard.chooseLanguage(row.language)

        PlainText {
            objectName: "languageFlag"
            text: row.wizard.languageFlags[row.language]
            // Without an emoji font the country's letters stand in, at the name's size.
            font: row.wizard.flagsDrawn ? Theme.font(26) : Theme.monoFont(14, Font.DemiBold)
            Accessible.ignored: true
        }
        PlainText {
            objectName: "languageName"
            text: row.wizard.languageNames[row.language]
            font: Theme.font(14, Font.DemiBold)
            Accessible.ignored: true
        }
    }

    spacing: 8

    LanguageRow { objectName: "languageRow0"; width: choices.width; wizard: choices.wizard; language: 0 }
    LanguageRow { objectName: "languageRow1"; width: choices.width; wizard: choices.wizard; language: 1 }
    LanguageRow { objectName: "languageRow2"; width: choices.width; wizard: choices.wizard; language: 2 }
}
