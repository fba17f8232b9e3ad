import QtQuick
import Vantle

// The panel's whole content below the window's own buttons. For now one line of what the state is
// doing; the full and the compact panel take its place without changing what it is given.
Rectangle {
    id: root

    required property AppState state

    function phaseName(kind: int): string {
        switch (kind) {
        case Phase.PhaseKind.Failed: return "failed";
        case Phase.PhaseKind.Starting: return "starting";
        case Phase.PhaseKind.NeedsAPIKey: return "needsAPIKey";
        case Phase.PhaseKind.Idle: return "idle";
        case Phase.PhaseKind.Listening: return "listening";
        case Phase.PhaseKind.Thinking: return "thinking";
        case Phase.PhaseKind.Speaking: return "speaking";
        case Phase.PhaseKind.Live: return "live";
        }
        return "";
    }

    color: Theme.base

    PlainText {
        objectName: "placeholderLabel"
        anchors.fill: parent
        anchors.margins: 8
        anchors.topMargin: root.state?.compact ? 8 : 30
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: {
            if (!root.state)
                return "";
            const phase = root.phaseName(root.state.phaseKind);
            if (root.state.compact)
                return phase;
            return [phase, root.state.phaseMessage, root.state.notice].filter(part => part.length > 0).join("\n");
        }
    }
}
