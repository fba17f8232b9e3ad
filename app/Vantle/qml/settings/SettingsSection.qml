import QtQuick
import Vantle

// A titled group of the settings sheet: the title, then the items given to it, 8 apart.
Column {
    id: section

    property string title

    spacing: 8

    PlainText {
        text: section.title
        font: Theme.monoFont(10, Font.DemiBold, 0.9)
        color: Theme.textSecondary
    }
}
