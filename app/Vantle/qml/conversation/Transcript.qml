pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantle

// The conversation so far, oldest first, built lazily as rows come near the viewport; a hint while
// nothing has been said. A long line comes as several rows, its chunks, each laid out on its own;
// the first carries the speaker label. The scroller brings the newest line into view and keeps the
// end in view across changes of size. The list takes no drags, so that a drag over the words
// selects them; the wheel and the scroll bar scroll it.
Item {
    id: root

    required property AppStateFacade state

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
        model: vm.rows
        topMargin: 12
        bottomMargin: 12
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true

        delegate: Item {
            id: row
            objectName: "transcriptRow"
            required property var model
            required property int index
            width: list.width
            // Lines stand 12 apart; the chunks of one line follow each other as its text does.
            implicitHeight: line.y + line.implicitHeight

            TranscriptLine {
                id: line
                x: 14
                y: row.model.first && row.index > 0 ? 12 : 0
                width: Math.max(0, row.width - 28)
                fromNubo: row.model.fromNubo
                words: row.model.text
                label: row.model.first ? (row.model.fromNubo ? vm.speakerNubo : vm.speakerYou) : ""
            }
        }

        T.ScrollBar.vertical: TranscriptScrollBar {
            id: scrollBar
            objectName: "transcriptScrollBar"
            policy: T.ScrollBar.AsNeeded
        }

        WheelHandler {
            objectName: "transcriptWheel"
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => scroller.wheel(event.pixelDelta.y, event.angleDelta.y)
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
        list: list
        bar: scrollBar
        model: vm.rows
    }
}
