import QtQuick
import Vantle

// Every text the app shows: never read as markup, in the app's font and foreground colour.
Text {
    textFormat: Text.PlainText
    color: Theme.textPrimary
    font: Theme.font(13)
}
