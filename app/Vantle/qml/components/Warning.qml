import QtQuick
import Vantle

// A note in the warning colour.
Note {
    color: Theme.warn
}
