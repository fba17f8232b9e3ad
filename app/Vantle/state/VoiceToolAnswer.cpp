/*
 * Translates between the voice model's function calls and the application: a name becomes a Tool,
 * the argument text a question or nothing, and an outcome the JSON text sent back. No state is
 * kept between calls, so the functions need no order. The answers for calls that failed or could
 * not be run share errorAnswer and therefore hold the single key "error".
 */
#include "state/VoiceToolAnswer.h"

#include "text/Strings.h"

#include <NuboCore/RealtimeProtocol.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace vantle::VoiceToolAnswer {
namespace {

QString errorAnswer(const QString &text)
{
    return RealtimeProtocol::json({ { u"error"_s, text } });
}

// The first `limit` grapheme clusters of `text`, or all of it.
QString firstGraphemes(const QString &text, qsizetype limit)
{
    // A cluster holds at least one UTF-16 unit, so a text this short cannot be over the limit.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    qsizetype end = 0;
    // The finder starts at 0, so each step returns the end of one more cluster. With a limit of 2,
    // "e" plus a combining accent plus "ab" (four units) gives the boundaries 2 and 3, and the
    // first three units are kept.
    while (clusters < limit) {
        const qsizetype next = finder.toNextBoundary();
        // More units than the limit but fewer clusters: the boundaries run out and nothing has to
        // be cut.
        if (next < 0)
            return text;
        end = next;
        ++clusters;
    }
    return text.left(end);
}

} // namespace

Tool toolNamed(const QString &name)
{
    if (name == u"consult_tutor"_s)
        return Tool::ConsultTutor;
    if (name == u"apply_pending_edit"_s)
        return Tool::ApplyPendingEdit;
    if (name == u"discard_pending_edit"_s)
        return Tool::DiscardPendingEdit;
    return Tool::Unknown;
}

std::optional<QString> questionFrom(const QString &arguments)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(arguments.toUtf8(), &parseError);
    // A valid array or an empty document parses to something that is not an object, so both tests
    // are needed.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue question = document.object().value(u"question"_s);
    // A missing key reads as an undefined value, which is not a string either, so it ends here
    // too.
    if (!question.isString())
        return std::nullopt;
    // QString::trimmed drops exactly the characters with the Unicode White_Space property.
    const QString trimmed = question.toString().trimmed();
    // Trimming came first, so a question of white space alone counts as missing and leading spaces
    // use up none of the limit.
    if (trimmed.isEmpty())
        return std::nullopt;
    return firstGraphemes(trimmed, kMaxQuestionGraphemes);
}

QString consultAnswer(const ConsultFacts &facts)
{
    // These four keys are present even when their values are empty or false; the ones below appear
    // only when they have something to say.
    QVariantMap answer {
        { u"say"_s, facts.say },
        { u"notes"_s, facts.notes },
        { u"editor_connected"_s, facts.editorConnected },
        { u"project_access"_s, facts.projectAccess },
    };
    if (!facts.opened.isEmpty())
        answer.insert(u"opened"_s, facts.opened);
    if (!facts.openFailed.isEmpty())
        answer.insert(u"open_failed"_s, facts.openFailed);
    if (facts.drewOnScreen)
        answer.insert(u"drew_on_screen"_s, true);
    if (facts.pendingEdit) {
        answer.insert(u"pending_edit"_s,
            QVariantMap {
                { u"file"_s, facts.pendingEdit->file }, { u"summary"_s, facts.pendingEdit->summary } });
    }
    return RealtimeProtocol::json(answer);
}

QString consultFailedAnswer(const std::exception_ptr &error)
{
    return errorAnswer(u"The tutor could not answer: "_s + Strings::english().describe(error));
}

QString questionMissingAnswer()
{
    return errorAnswer(u"consult_tutor needs the learner's question."_s);
}

QString applyAnswer(bool applied, const std::optional<QString> &reason)
{
    QVariantMap answer { { u"applied"_s, applied } };
    // Presence decides, not content or `applied`: an empty reason is still inserted, and a success
    // may carry one.
    if (reason)
        answer.insert(u"reason"_s, *reason);
    return RealtimeProtocol::json(answer);
}

QString discardAnswer()
{
    return RealtimeProtocol::json({ { u"discarded"_s, true } });
}

QString unknownToolAnswer()
{
    return errorAnswer(u"Unknown tool."_s);
}

QString shuttingDownAnswer()
{
    return errorAnswer(u"the app is shutting down"_s);
}

} // namespace vantle::VoiceToolAnswer
