#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The voice model's three functions and the JSON outputs it reads back. Pure: the application state
// runs the function (the consultation, the edit) and hands what came of it to a builder here, so
// every output key and text lives in one place. Every builder returns the compact JSON text of
// `RealtimeProtocol::json` (keys sorted), ready to be sent as the call's output.
namespace vantle::VoiceToolAnswer {

enum class Tool { ConsultTutor, ApplyPendingEdit, DiscardPendingEdit, Unknown };

// Exact comparison: letter case and surrounding spaces make a name unknown.
Tool toolNamed(const QString &name);

// The longest question handed to the tutor, in user-perceived characters.
inline constexpr qsizetype kMaxQuestionGraphemes = 4000;

// The question of a `consult_tutor` call: `arguments` must be a JSON object whose "question" is a
// string; it is trimmed of Unicode white space and then cut to kMaxQuestionGraphemes grapheme
// clusters (a cluster is never split, and the cut is not trimmed again). Nothing: the arguments
// yield no question (answer with `questionMissingAnswer`).
std::optional<QString> questionFrom(const QString &arguments);

// What a finished consultation left, read by the state when the answer is built.
struct ConsultFacts
{
    struct PendingEdit
    {
        QString file; // the pending edit's file path
        QString summary; // its one-line description
    };

    QString say; // the turn's reply
    QString notes; // the turn's notes
    bool editorConnected = false; // an editor window is connected now
    bool projectAccess = false;
    QStringList opened;
    QStringList openFailed;
    bool drewOnScreen = false; // marks were actually shown on the screen
    std::optional<PendingEdit> pendingEdit; // the edit pending now
};

// say, notes, editor_connected, project_access; opened and open_failed only when not empty;
// drew_on_screen only when true; pending_edit {file, summary} only with a pending edit.
QString consultAnswer(const ConsultFacts &facts);
// "The tutor could not answer: " and the error as the English table describes it, whatever the
// learner's language (the voice model reads English).
QString consultFailedAnswer(const std::exception_ptr &error);
QString questionMissingAnswer();
// applied, plus reason only when one was given.
QString applyAnswer(bool applied, const std::optional<QString> &reason);
QString discardAnswer();
QString unknownToolAnswer();
// For a call that arrives once the application state is gone or shutting down.
QString shuttingDownAnswer();

} // namespace vantle::VoiceToolAnswer
