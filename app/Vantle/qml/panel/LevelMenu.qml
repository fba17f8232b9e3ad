import QtQuick
import QtQuick.Templates as T
import Vantle

// The learner-level menu: the current level's name and a chevron, exactly as big as they need; a
// click opens the three levels with the current one checked. Rows are plain: the check comes from
// the model, and every choice, the checked row too, is one level write.
T.AbstractButton {
    id: root

    required property AppStateFacade state

    implicitWidth: contentItem.implicitWidth
    implicitHeight: 22
    padding: 0
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: levels.accessibleName

    LevelMenuVM {
        id: levels
        state: root.state
    }

    contentItem: Row {
        spacing: 4
        PlainText {
            objectName: "levelName"
            anchors.verticalCenter: parent.verticalCenter
            text: levels.name
            font: Theme.font(11.5, Font.Medium)
            color: Theme.textSecondary
        }
        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 8
            color: Theme.textSecondary
        }
    }
    background: Item {}

    PlainToolTip {
        anchors.fill: parent
        text: levels.help
        covered: (menu.item as LevelPopup)?.visible ?? false
    }

    // The menu is made on the first click: most panels never open it.
    onClicked: {
        if (menu.status === Loader.Null)
            menu.setSource("LevelPopup.qml", { button: root, levels: levels });
        (menu.item as LevelPopup)?.open();
    }

    Loader {
        id: menu
    }
}
