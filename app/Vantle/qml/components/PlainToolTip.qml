import QtQuick
import Vantle

// A help text over its content: shown while the pointer is anywhere over the area, never for an
// empty text. The wrapper itself stays enabled, so a disabled control inside still shows its tip.
Item {
    id: root

    property string text
    // The control's own popup is open: its help would lie over it, so it waits until it closes.
    property bool covered: false
    default property alias content: holder.data
    readonly property bool shown: (tipLoader.item as HelpTip)?.visible ?? false
    readonly property bool pointerOver: hover.hovered

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
        onHoveredChanged: root.makeTip()
    }
    onTextChanged: makeTip()

    // Most help texts are never asked for and a panel holds many: the tip is made on the first
    // hover with a text.
    function makeTip() {
        if (hover.hovered && root.text.length > 0 && tipLoader.status === Loader.Null)
            tipLoader.setSource("HelpTip.qml", { owner: root });
    }

    Loader {
        id: tipLoader
    }
}
