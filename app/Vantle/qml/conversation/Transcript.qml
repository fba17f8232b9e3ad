pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantle

// The conversation so far, oldest first, built lazily as rows come near the viewport; a hint while
// nothing has been said. A change in the number of lines brings the newest one into view; a change
// of the height (a notice, the pending-edit bar) keeps the newest line in view when it was.
// The list takes no drags, so that a drag over the words selects them; the wheel and the scroll
// bar scroll it.
Item {
    id: root

    required property AppStateFacade state
    // The list's height its position was last worked out for (not a binding: it must still hold the
    // old height when the list's height changes).
    property real laidOutHeight: 0

    Layout.fillWidth: true
    Layout.fillHeight: true
    // Never cut the hint: while it shows, the transcript is at least as tall as it.
    Layout.minimumHeight: hint.visible ? Math.max(72, hint.y + hint.implicitHeight + 12) : 72
    implicitHeight: Layout.minimumHeight
    clip: true

    TranscriptVM {
        id: vm
        state: root.state
    }

    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        model: vm.lines
        spacing: 12
        topMargin: 12
        bottomMargin: 12
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true

        delegate: Item {
            id: row
            objectName: "transcriptRow"
            required property var model
            width: list.width
            implicitHeight: line.implicitHeight

            TranscriptLine {
                id: line
                x: 14
                width: Math.max(0, row.width - 28)
                fromNubo: row.model.fromNubo
                words: row.model.text
                label: row.model.fromNubo ? vm.speakerNubo : vm.speakerYou
            }
        }

        T.ScrollBar.vertical: TranscriptScrollBar {
            objectName: "transcriptScrollBar"
            policy: T.ScrollBar.AsNeeded
        }

        WheelHandler {
            objectName: "transcriptWheel"
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
                root.scrollBy(-step)
            }
        }
    }

    PlainText {
        id: hint
        objectName: "transcriptHint"
        visible: list.count === 0
        x: 14
        y: 16
        width: Math.max(0, root.width - 28)
        text: vm.hint
        font: Theme.font(12.5)
        color: Theme.textMuted
        wrapMode: Text.Wrap
    }

    TranscriptScroller {
        id: scroller
        model: vm.lines
        onScrollToEnd: (row) => root.scrollToRow(row)
    }

    Connections {
        target: list
        function onHeightChanged() {
            if (!glide.running) {
                list.contentY = scroller.contentYForHeight(list.contentY, list.originY, list.contentHeight,
                    list.topMargin, list.bottomMargin, root.laidOutHeight, list.height)
            }
            root.laidOutHeight = list.height
        }
    }

    NumberAnimation {
        id: glide
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        property int row: -1
        // Rows built on the way may correct the list's estimate of where the row lies.
        onFinished: {
            if (row >= 0 && row < list.count)
                list.positionViewAtIndex(row, ListView.End)
        }
    }

    function scrollBy(delta) {
        glide.stop()
        const top = list.originY - list.topMargin
        const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
        list.contentY = Math.min(bottom, Math.max(top, list.contentY + delta))
    }

    function scrollToRow(row) {
        glide.stop()
        const from = list.contentY
        let to
        const top = list.originY - list.topMargin
        list.forceLayout()
        const built = list.itemAtIndex(row)
        if (built) {
            // Already laid out: its place is known without moving the list there and back.
            to = Math.max(top, built.y + built.height - list.height)
        } else if (row === list.count - 1) {
            // The last row ends where the content ends but for the bottom inset. Rows built on
            // the way may correct that estimate; the glide's end puts the row in place.
            to = Math.max(top, list.originY + list.contentHeight - list.height)
        } else {
            list.positionViewAtIndex(row, ListView.End)
            to = list.contentY
            list.contentY = from
        }
        glide.row = row
        glide.from = from
        glide.to = to
        glide.start()
    }
}
