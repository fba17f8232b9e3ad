/*
 * Turns connection facts into signals, and signals into the colours, words and help texts of the
 * readout row. readouts() decides the three signals, and readout() joins each with its title and
 * spoken name.
 */
#include "views/rules/ReadoutRules.h"

#include "text/Strings.h"
#include "theme/Theme.h"

namespace vantle {

QColor signalRingColour(Signal signal)
{
    // Ring and fill complement each other: a signal has a visible ring or a visible fill, and the
    // other one is transparent.
    return signal == Signal::Off ? Theme::textMuted : QColor(Qt::transparent);
}

QColor signalFillColour(Signal signal)
{
    switch (signal) {
    case Signal::On:
        return Theme::accent;
    case Signal::Attention:
        return Theme::warn;
    case Signal::Off:
        break;
    }
    return QColor(Qt::transparent);
}

QColor signalTitleColour(Signal signal)
{
    return signal == Signal::Off ? Theme::textMuted : Theme::textSecondary;
}

QString signalWord(Signal signal, AppLanguage language)
{
    const Strings &text = Strings::forLanguage(language);
    switch (signal) {
    case Signal::On:
        return text.signalOn;
    case Signal::Attention:
        return text.signalAttention;
    case Signal::Off:
        break;
    }
    return text.signalOff;
}

namespace {

Readout readout(const QString &title, Signal signal, const QString &help, AppLanguage language)
{
    // The signal is also spoken as a word after the title, so it does not depend on colour alone.
    return { title, signal, help, title + QStringLiteral(": ") + signalWord(signal, language) };
}

} // namespace

Readouts readouts(int editorWindows, bool projectAccess, bool shareScreen, AppLanguage language)
{
    const Strings &text = Strings::forLanguage(language);
    const bool editor = editorWindows >= 1;
    // Access is tested first, so it wins even with a count of 0. Without access, a count of 2
    // gives Attention and a count of 0 gives Off.
    const Signal project = projectAccess ? Signal::On : editor ? Signal::Attention : Signal::Off;
    return {
        .editor = readout(text.readoutEditor, editor ? Signal::On : Signal::Attention,
            editor ? text.editorOnHelp : text.editorOffHelp, language),
        .project = readout(
            text.readoutProject, project, projectAccess ? text.projectOnHelp : text.projectOffHelp, language),
        .screen = readout(text.readoutScreen, shareScreen ? Signal::On : Signal::Off,
            shareScreen ? text.screenOnHelp : text.screenOffHelp, language),
    };
}

} // namespace vantle
