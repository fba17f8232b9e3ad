import QtQuick
import Vantle

// The microphone step, by what the wizard knows of the microphone: the allow button (not asked
// yet), the allowed line, or the warning with the sound settings button where a tool for them is
// installed.
Column {
    id: step

    required property SetupVM wizard

    spacing: 10

    InstrumentButton {
        objectName: "micAllowButton"
        visible: step.wizard.mic === Mic.MicStatus.Unknown
        text: step.wizard.micAllowText
        tint: Theme.accent
        filled: true
        onClicked: step.wizard.requestMic()
    }
    StatusLine {
        objectName: "micGranted"
        width: step.width
        visible: step.wizard.mic === Mic.MicStatus.Granted
        text: step.wizard.micGrantedText
    }
    Warning {
        objectName: "micDenied"
        width: step.width
        visible: step.wizard.mic === Mic.MicStatus.Denied
        text: step.wizard.micDeniedText
    }
    InstrumentButton {
        objectName: "soundSettingsButton"
        visible: step.wizard.mic === Mic.MicStatus.Denied && step.wizard.offersSoundSettings
        text: step.wizard.soundSettingsText
        tint: Theme.textSecondary
        onClicked: step.wizard.openSoundSettings()
    }
}
