// Tutor consultation, typed questions, the pending edit and the transcript file.
//
// Every task here runs on the main thread and may find, after any wait, that the state is gone (a
// QPointer says so) or shutting down: it then stops without writing anything, and a consultation
// ends by throwing Abandoned, which its callers drop without a word.
#include "state/AppState.h"

#include "state/ConsultationLog.h"
#include "state/TranscriptWriter.h"

#include "screen/ScreenOverlay.h"
#include "speech/Speaker.h"

#include <NuboCore/BridgeLookups.h>
#include <NuboCore/BridgeMessages.h>
#include <NuboCore/EditorBridge.h>
#include <NuboCore/NuboError.h>
#include <NuboCore/RequestBounds.h>
#include <NuboCore/TurnLoop.h>

#include <exception>
#include <stdexcept>

namespace vantle {

namespace {

constexpr double kShotMaxDimension = 1568;
constexpr double kShotQuality = 0.7;
constexpr double kMarksSeconds = 12;
constexpr auto kNoPendingEdit = "There is no pending edit.";
// Returned to a voice request for the edit while learnerSpokeAfter is still false. The wording
// tells the caller what to do next, because it goes back as the reason in the result and not as a
// notice.
constexpr auto kLearnerNotAnswered
    = "The learner has not answered yet. Ask them if you may edit the file, then wait for their answer.";

// A consultation whose state went away or began shutting down during one of its waits.
class Abandoned : public std::runtime_error
{
public:
    Abandoned()
        : std::runtime_error("the app is shutting down")
    { }
};

// The null test has to come first, since a destroyed state cannot be asked whether it is shutting
// down. Call it after each wait and before touching any member, because this may dangle by then.
bool gone(const QPointer<AppState> &state)
{
    return !state || state->isShuttingDown();
}

// Missing text becomes a null QString, so a caller that must tell "no reason" from an empty one
// checks the optional first, as applyPendingEdit does.
QString fromStd(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

std::vector<std::string> toStd(const QStringList &items)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(items.size()));
    for (const QString &item : items)
        out.push_back(item.toStdString());
    return out;
}

// True when the editor may be showing something the learner would not want captured: a window
// was there when asked but gave no answer in time.
bool editorWentSilent(const nubo::EditorReply &reply, int windows)
{
    using Outcome = nubo::EditorReply::Outcome;
    // NoWindow alone is ambiguous, and the count taken before asking settles it: with 0 windows
    // there was nobody to answer and the result is false, with 1 the window fell away during the
    // request and the result is true.
    return reply.outcome == Outcome::NoAnswer || (reply.outcome == Outcome::NoWindow && windows > 0);
}

} // namespace

// --- the consultation --------------------------------------------------------------------------

void AppState::enterConsultation()
{
    // Consultations may overlap, so they are counted and the flag changes only at the ends: for
    // two of them the count runs 1, 2, 1, 0, with setConsulting(true) at the first step and
    // setConsulting(false) at the last.
    if (consultations_++ == 0)
        setConsulting(true);
}

void AppState::leaveConsultation()
{
    // The test against 0 keeps a surplus call from driving the count negative, after which the
    // next enter would no longer see 0 and would leave the flag unset.
    if (consultations_ > 0 && --consultations_ == 0)
        setConsulting(false);
}

// Gathers editor context, screenshot and project access, asks the tutor, then carries out the
// actions of the answer. Throws NuboError when there is no client and Abandoned when the state is
// gone or shutting down; a failed session or turn is rethrown after leaveConsultation. The
// Abandoned exits skip that call, as nothing may be written any more.
QCoro::Task<AppState::Consultation> AppState::consultTutor(QString question)
{
    if (!client_)
        throw nubo::NuboError(texts().backendNotRunning);
    if (shuttingDown_)
        throw Abandoned();
    // A copy: every backend call of this consultation goes to the backend it started with.
    const nubo::BackendClient client = *client_;
    QPointer<AppState> self(this);
    const Options::EditorTimeouts timeouts = options_.editorTimeouts;

    // Entered only after the two early throws above, so those need no matching leave.
    enterConsultation();
    overlay_->clear();
    // Read before the first wait, because setEditorWindows may change the member meanwhile. Both
    // the silence test and editorConnected below use this one count.
    const int windows = editorWindows_;

    nubo::EditorReply reply = nubo::EditorReply::none();
    if (QPointer<nubo::EditorBridge> bridge = bridge_.get()) {
        reply = co_await bridge->requestEditorContext(timeouts.context);
        if (gone(self))
            throw Abandoned();
    }
    // A secrets notice has three effects: the context is dropped, no screenshot is taken, and the
    // learner is told once the capture step is past. The question itself is still asked.
    const bool sensitive = reply.isSensitive();
    // What the editor sent beside a secrets notice is not sent on either.
    std::optional<nubo::wire::EditorContext> context = sensitive ? std::nullopt : std::move(reply.context);
    if (context)
        context = nubo::RequestBounds::boundContext(std::move(*context));

    // Must be settled before the capture starts. With one window open and a NoAnswer reply this is
    // false, and captureScreen returns nothing without a notice; the learner's own sharing setting
    // is checked there as well.
    const bool shotAllowed = !sensitive && !editorWentSilent(reply, windows);
    const std::optional<ScreenCapture::Shot> shot = co_await captureScreen(shotAllowed);
    if (gone(self))
        throw Abandoned();
    if (sensitive)
        setNotice(texts().secretsFile);

    bool projectAccess = false;
    if (QPointer<nubo::EditorBridge> bridge = bridge_.get()) {
        projectAccess = co_await bridge->workspaceAccessGranted();
        if (gone(self))
            throw Abandoned();
    }
    // The bridge for the turn's lookups and actions; it may go while the turn runs.
    const QPointer<nubo::EditorBridge> turnBridge = bridge_.get();
    // Lives in this task's frame, so it stays valid through every wait of the turn, while the weak
    // pointer inside lets the bridge be destroyed earlier.
    nubo::WeakBridgeLookups lookups(turnBridge, timeouts.lookup);

    // Holds everything that is the same for both attempts. Each attempt works on a copy, because
    // ask takes its question by move and a retry must send the same content with only the session
    // id changed.
    nubo::TurnLoop::Question base;
    base.utterance = nubo::RequestBounds::boundUtterance(question.toStdString());
    base.editorContext = context;
    base.workspaceAccess = projectAccess;
    base.editorConnected = windows > 0;
    if (shot)
        base.screenshot = nubo::wire::Screenshot { "image/jpeg",
            nubo::wire::Bytes(shot->jpeg.begin(), shot->jpeg.end()) };

    std::optional<nubo::wire::Turn> completed;
    // Runs at most twice. If the backend does not know the held session, the first pass drops it
    // and the second makes a new one; the same error on the second pass finds firstAttempt false
    // and is rethrown.
    for (bool firstAttempt = true; !completed;) {
        // The session: held, or a new one kept only when no reset came while it was made.
        std::string sessionId;
        {
            std::exception_ptr failure;
            try {
                auto asking = currentSession(client);
                const nubo::wire::Session session = co_await asking;
                sessionId = session.id;
            } catch (...) {
                failure = std::current_exception();
            }
            // Stands outside the try block on purpose: thrown inside, Abandoned would be caught by
            // the catch-all and treated as a failed request, and leaveConsultation would then run
            // on a state that may be gone.
            if (gone(self))
                throw Abandoned();
            if (failure) {
                leaveConsultation();
                std::rethrow_exception(failure);
            }
        }

        nubo::TurnLoop::Question attempt = base;
        attempt.sessionId = sessionId;
        std::exception_ptr failure;
        bool retry = false;
        try {
            completed = co_await nubo::TurnLoop::ask(client, std::move(attempt), lookups);
        } catch (const nubo::BackendError &error) {
            retry = firstAttempt && error.isSessionNotFound();
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (gone(self))
            throw Abandoned();
        if (retry) {
            // Without this reset, currentSession would hand back the same unknown session and the
            // retry would fail in the same way.
            session_.reset();
            firstAttempt = false;
            continue;
        }
        if (failure) {
            leaveConsultation();
            std::rethrow_exception(failure);
        }
    }

    Consultation result;
    result.turn = std::move(*completed);
    result.projectAccess = projectAccess;
    const nubo::wire::Turn &turn = result.turn;

    // Files are opened one at a time, each waited for, before the remaining actions are sent as a
    // batch, so those actions find the open attempts finished. If the bridge goes away midway, the
    // files still left are listed as failed.
    for (const nubo::wire::EditorAction &action : turn.actions) {
        if (action.kind != "open_file")
            continue;
        QPointer<nubo::EditorBridge> bridge = turnBridge;
        if (!bridge) {
            result.openFailed << QString::fromStdString(action.filePath);
            continue;
        }
        const nubo::wire::EditorAction asked = action;
        const nubo::OpenResult opened = co_await bridge->openFile(asked, timeouts.openFile);
        if (gone(self))
            throw Abandoned();
        if (opened.opened)
            result.opened << QString::fromStdString(opened.path.value_or(action.filePath));
        else
            result.openFailed << QString::fromStdString(action.filePath);
    }
    if (!result.openFailed.isEmpty())
        setNotice(texts().filesNotFound(result.openFailed.join(QStringLiteral(", "))));

    if (QPointer<nubo::EditorBridge> bridge = turnBridge) {
        std::vector<nubo::wire::EditorAction> batch;
        for (const nubo::wire::EditorAction &action : turn.actions) {
            if (action.kind != "open_file")
                batch.push_back(action);
        }
        bridge->apply(batch);
    }

    // Only the first proposed edit becomes the pending one. An answer without any sets it to
    // empty, which discards an edit left from an earlier answer. The false flag means a voice
    // request cannot apply it until the learner has said something.
    std::optional<PendingEdit> proposed;
    for (const nubo::wire::EditorAction &action : turn.actions) {
        if (action.isProposedEdit()) {
            proposed = PendingEdit { action, false };
            break;
        }
    }
    setPendingEdit(std::move(proposed));

    // Marks need the frame of the captured screen to be placed, so without a screenshot they are
    // skipped. Whether anything was drawn is read back from the overlay, not assumed.
    if (shot && !turn.annotations.empty()) {
        overlay_->show(turn.annotations, shot->screenFrame, kMarksSeconds);
        result.drewOnScreen = overlay_->isShowing();
    }

    ConsultationLog::Facts facts;
    facts.editorContext = context.has_value();
    facts.projectAccess = projectAccess;
    facts.screenshot = shot.has_value();
    facts.opened = toStd(result.opened);
    facts.notFound = toStd(result.openFailed);
    writeTranscript(TranscriptWriter::kTutorLog, ConsultationLog::line(turn, facts));

    leaveConsultation();
    co_return result;
}

QCoro::Task<std::optional<ScreenCapture::Shot>> AppState::captureScreen(bool allowed)
{
    if (!allowed || !shareScreen_)
        co_return std::nullopt;
    QPointer<AppState> self(this);
    // Copied into the task, since the capture may outlive the state and its options, and a
    // coroutine started from a function object can still depend on what that object holds.
    const auto capture = options_.capture;
    std::optional<ScreenCapture::Result> taken;
    try {
        if (capture)
            taken = co_await capture(kShotMaxDimension, kShotQuality);
        else
            taken = co_await ScreenCapture::capture(kShotMaxDimension, kShotQuality);
    } catch (...) {
        // Whatever went wrong, the learner gets the one notice below.
    }
    // Checked before the failure notice, which would otherwise be written to a destroyed state.
    // The caller repeats the check, as an empty result alone does not tell it why.
    if (gone(self))
        co_return std::nullopt;
    if (!taken || !taken->ok()) {
        setNotice(texts().screenCaptureFailed);
        co_return std::nullopt;
    }
    co_return std::move(taken->shot);
}

// --- the session --------------------------------------------------------------------------------

QCoro::Task<nubo::wire::Session> AppState::currentSession(nubo::BackendClient client)
{
    if (session_)
        co_return nubo::wire::Session(*session_);
    if (shuttingDown_)
        throw Abandoned();
    QPointer<AppState> self(this);
    // Compared again after the request. If the epoch is 4 here and startBackend raises it to 5
    // during the wait, the new session is returned to the caller but session_ is left alone.
    const quint64 epoch = sessionEpoch_;
    const nubo::wire::LearnerLevel level = level_;
    const std::string tag = languageTag(language_).toStdString();
    nubo::wire::Session made = co_await client.createSession(level, tag);
    if (gone(self))
        throw Abandoned();
    // Made at settings a reset has since replaced: it serves this caller but is not kept.
    if (sessionEpoch_ == epoch)
        session_ = made;
    co_return made;
}

// --- the pending edit ---------------------------------------------------------------------------

QCoro::Task<AppState::EditResult> AppState::applyPendingEdit(bool byVoice)
{
    if (!pendingEdit_)
        co_return EditResult { false, QString::fromUtf8(kNoPendingEdit) };
    if (byVoice && !pendingEdit_->learnerSpokeAfter)
        co_return EditResult { false, QString::fromUtf8(kLearnerNotAnswered) };
    if (shuttingDown_)
        co_return EditResult { false, QString::fromUtf8(nubo::BridgeMessages::kEditorNotConnected) };

    // Taken before the wait: a second call meanwhile finds nothing to apply.
    const nubo::wire::EditorAction action = pendingEdit_->action;
    // From here on the edit is used up whatever follows, including a missing bridge or a refusal
    // by the editor; it is not put back.
    setPendingEdit(std::nullopt);
    QPointer<nubo::EditorBridge> bridge = bridge_.get();
    if (!bridge)
        co_return EditResult { false, QString::fromUtf8(nubo::BridgeMessages::kEditorNotConnected) };

    QPointer<AppState> self(this);
    const nubo::EditResult answer = co_await bridge->applyEdit(action, options_.editorTimeouts.applyEdit);
    // An absent reason stays absent and does not turn into an empty string.
    EditResult result { answer.applied, answer.reason ? std::optional(fromStd(answer.reason)) : std::nullopt };
    if (gone(self) || answer.applied)
        co_return result;
    setNotice(texts().editNotApplied);
    if (bridge_)
        bridge_->clear();
    co_return result;
}

// --- typed questions ----------------------------------------------------------------------------

void AppState::speakReply(const QString &text, std::function<void()> onFinish)
{
    const QString tag = languageTag(language_);
    // The replacement functions count only as a pair, here and in stopSpeaking, so that speech is
    // always stopped by the side that started it.
    if (options_.speak && options_.stopSpeaking)
        options_.speak(text, tag, std::move(onFinish));
    else
        speaker().speak(text, tag, std::move(onFinish));
}

void AppState::stopSpeaking()
{
    if (options_.speak && options_.stopSpeaking)
        options_.stopSpeaking();
    else if (speaker_)
        speaker_->stop();
}

QCoro::Task<void> AppState::sendTyped(QString text)
{
    if (shuttingDown_)
        co_return;
    QPointer<AppState> self(this);
    stopSpeaking();
    setNotice(std::nullopt);
    record(text, false);
    setPhase(Phase::of(PhaseKind::Thinking));

    std::optional<Consultation> answered;
    std::exception_ptr failure;
    try {
        answered = co_await consultTutor(text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(self))
        co_return;
    // Abandoned never gets this far: it is thrown only when the state is gone or shutting down,
    // and the check above has already returned for both.
    if (failure) {
        // A backend given up on is the reason, not this question's own failure.
        setPhase(Phase::failed(backendGivenUp_ ? backendNoResponse() : texts().describe(failure)));
        co_return;
    }
    const QString reply = QString::fromStdString(answered->turn.reply);
    record(reply, true);
    setPhase(Phase::of(PhaseKind::Speaking));
    // May run long after this task has ended. The phase test keeps a late finish from overwriting
    // a newer phase, such as Thinking for the next question.
    speakReply(reply, [self] {
        if (self && self->phase_.kind == PhaseKind::Speaking)
            self->setPhase(Phase::of(PhaseKind::Idle));
    });
}

QCoro::Task<void> AppState::sendDraft()
{
    const QString text = draft_.trimmed();
    if (text.isEmpty() || !canTalk() || shuttingDown_)
        co_return;
    // Cleared before anything is sent, so a second call finds an empty draft. The early return
    // above leaves the text in place when talking is not possible.
    setDraft(QString());
    if (phase_.kind == PhaseKind::Live) {
        record(text, false);
        // Typing during a live conversation counts as the learner's answer. The flag is set before
        // the text goes out, so a voice request made in response passes the check in
        // applyPendingEdit.
        if (pendingEdit_) {
            PendingEdit edit = *pendingEdit_;
            edit.learnerSpokeAfter = true;
            setPendingEdit(std::move(edit));
        }
        voice_->sendText(text);
        co_return;
    }
    co_await sendTyped(text);
}

// --- the transcript file ------------------------------------------------------------------------

QString AppState::transcriptFolder() const
{
    return supportDirectory() + QStringLiteral("/transcripts");
}

void AppState::writeTranscript(QStringView label, const QString &text)
{
    if (!saveTranscript_ || isPreview_)
        return;
    const TranscriptWriter writer(transcriptFolder(), options_.transcriptClock, options_.transcriptZone,
        options_.transcriptLocale.value_or(QLocale::system()));
    writer.append(label, text);
}

// --- the backend child and its client -----------------------------------------------------------

void AppState::watchBackend()
{
    connect(backend_.get(), &nubo::BackendProcess::exited, this, [this](qint64 pid, int, QProcess::ExitStatus) {
        // Only the child this client was made for: a newer child's client stays as it is.
        if (client_ && clientPid_ == pid)
            client_->revoke();
    });
}

// The client is revoked and not just emptied, because a running consultation works on its own
// copy. Call this before replacing or clearing client_, as startBackend does.
void AppState::revokeClient()
{
    if (client_)
        client_->revoke();
}

} // namespace vantle
