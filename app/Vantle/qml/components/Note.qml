import QtQuick
import Vantle

// A small explanatory text that wraps onto as many lines as its width needs; never cut short.
PlainText {
    font: Theme.font(11.5)
    color: Theme.textMuted
    wrapMode: Text.Wrap
}
