/*
 * Runs a tutor turn as an exchange between the model and the app's project lookups, keeping the
 * turn in memory while the app works. createTurn builds a PendingTurn from the stored session,
 * then asks for the file list or goes straight to advance. When a model step needs the app, the
 * turn is parked in pending_ and the caller gets a requires_tools record; submitToolResults takes
 * it out, adds the answers and calls advance again. A step with a reply ends in complete, which
 * applies the policy and stores the exchange.
 */
#include "tutoring/service.h"

#include "tutoring/policy.h"
#include "tutoring/text.h"

#include <mutex>
#include <set>
#include <unordered_map>

namespace nubo::tutoring {

using session::ToolName;
using session::ToolRequest;
using session::ToolResult;
using session::Turn;
using session::TurnStatus;
using session::Uuid;

namespace {

// Measured on the raw answer, before line numbers are added. A longer one is replaced by kTooLarge
// and marked as an error.
constexpr std::size_t kMaxToolResultBytes = 200'000;
constexpr std::size_t kMaxNotes = 1'200; // code points
// Id of the lookup the service makes itself before the model has run; the app must echo it like an
// id given by the model.
constexpr std::string_view kPrefetchId = "prefetch_file_list";
constexpr std::string_view kTooLarge = "The result was too large to return.";

// triage hands these texts to the model as error results in place of a lookup; the app does not
// see them.
constexpr std::string_view kRefuseNoAccess
    = "The learner has not allowed access to the project. Answer from the active file.";
constexpr std::string_view kRefuseNoRounds
    = "No more lookups are available this turn. Answer now with what you have.";
constexpr std::string_view kRefuseBadPath
    = "Invalid path. Use a workspace-relative path as returned by list_files.";
constexpr std::string_view kRefuseEmptyQuery = "search_code needs a non-empty query.";
constexpr std::string_view kRefuseUnknownTool = "Unknown tool.";

using Monotonic = std::chrono::steady_clock::time_point;

// State of one turn between model steps. It has one owner at a time, pending_ while the app works
// and the running call otherwise, so its fields need no lock of their own.
struct PendingTurn
{
    Uuid id;
    Uuid sessionId;
    std::string level;
    tutor::Conversation conv;
    std::string utterance;
    // The lookups the app still has to answer; submitToolResults demands exactly these ids.
    std::vector<ToolRequest> requests;
    // Results for lookups refused in the same step, held back so that the model gets them together
    // with the app's answers.
    std::vector<ToolResult> refused;
    // Filled from remembered files, then the editor, then files read during the turn; a later text
    // replaces an earlier one of the same path.
    SeenFiles seen;
    std::string activePath;
    // Model steps that asked for lookups, including steps refused in full. The prefetch is not
    // counted.
    std::int64_t rounds = 0;
    bool prefetching = false;
    // Steady-clock time, so setting the wall clock neither lengthens nor shortens the wait.
    Monotonic createdAt;
};

using PendingPtr = std::unique_ptr<PendingTurn>;

// Drops the CR of a CRLF pair; a CR without an LF after it stays. For "a\r\nb" the CR is at 1, so
// "a" is appended, the scan restarts at 2 and the rest, "\nb", follows.
std::string lfOnly(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t cr = text.find("\r\n"); cr != std::string_view::npos; cr = text.find("\r\n", start)) {
        out.append(text.substr(start, cr - start));
        start = cr + 1; // keep the LF
    }
    out.append(text.substr(start));
    return out;
}

double millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The ids of a model step's lookups must be usable as keys of the app's answers: a step with an
// empty or repeated id could never be answered by any submission.
bool idsUsable(const std::vector<ToolRequest> &requests)
{
    // The set holds views into `requests`, which outlives it. insert gives false in `second` for
    // an id already present.
    std::set<std::string_view> ids;
    for (const auto &request : requests)
        if (request.id.empty() || !ids.insert(request.id).second)
            return false;
    return true;
}

// Takes the place of a null logger, so the service can log without checking for one.
class DiscardLog final : public EventLog
{
public:
    void write(LogLevel, std::string_view, std::vector<LogField>) override { }
};

class TutoringService final : public Service
{
public:
    explicit TutoringService(ServiceDeps deps)
        : d_(std::move(deps))
    {
        if (!d_.logger)
            d_.logger = std::make_shared<DiscardLog>();
        if (!d_.clock)
            d_.clock = std::make_shared<SystemClock>();
        // Zero or less falls back to the default of 2. maxHistory is left as it is, because there
        // such a value means keep all.
        if (d_.options.maxToolRounds <= 0)
            d_.options.maxToolRounds = Options {}.maxToolRounds;
    }

    Result<session::Session> createSession(
        const Context &ctx, std::string_view level, std::string_view spokenLanguage) override
    {
        if (!session::Level::valid(level))
            return ErrInvalidRequest;
        session::Session s;
        s.id = Uuid::random();
        s.level = std::string(level);
        s.spokenLanguage = std::string(spokenLanguage);
        s.createdAt = d_.clock->now();
        if (auto err = d_.sessions->create(ctx, s))
            return err;
        return s;
    }

    Result<session::Session> getSession(const Context &ctx, const Uuid &sessionId) override
    {
        return d_.sessions->get(ctx, sessionId);
    }

    Result<voice::Credentials> createRealtimeCredentials(const Context &ctx, const Uuid &sessionId) override
    {
        // Looked up before the voice check, so an unknown session is reported as such even when
        // voice is not configured.
        auto found = d_.sessions->get(ctx, sessionId);
        if (!found)
            return found.error();
        if (!d_.voice)
            return ErrVoiceNotConfigured;
        const auto &s = found.value();
        auto minted = d_.voice->mint(ctx, voice::Config { s.level, s.spokenLanguage });
        // The cause is logged here because the HTTP client gets only a fixed text for it.
        if (!minted)
            d_.logger->write(LogLevel::Error, "voice credentials",
                { { "error", minted.error().message() }, { "session_id", sessionId.canonical() } });
        return minted;
    }

    // The utterance is stored together with the reply in complete, so a turn that fails or is
    // abandoned adds nothing to the history.
    Result<Turn> createTurn(const Context &ctx, const CreateTurnInput &input) override
    {
        if (trimSpace(input.utterance).empty())
            return ErrInvalidRequest;
        auto found = d_.sessions->get(ctx, input.sessionId);
        if (!found)
            return found.error();
        session::Session &s = found.value();

        auto turn = std::make_unique<PendingTurn>();
        turn->id = Uuid::random();
        turn->createdAt = d_.clock->monotonic();
        turn->sessionId = s.id;
        turn->level = s.level;
        turn->utterance = input.utterance;

        // Has to run before s.memory is moved into the request below.
        for (const auto &[path, text] : s.memory.files)
            turn->seen.insert_or_assign(path, text);
        // The editor's text replaces a remembered copy of the same path, as it is what the learner
        // has open now. Only this copy gets LF line ends; request.editor keeps the content as
        // sent.
        if (input.editor) {
            turn->activePath = input.editor->filePath;
            turn->seen.insert_or_assign(turn->activePath, lfOnly(input.editor->content));
        }
        // Also read before s.memory is moved away. Without workspace access the app is not asked
        // for a list.
        const bool needFileList = input.workspaceAccess && s.memory.fileList.empty();

        // The session copy is the turn's own, so its history and memory move into the request.
        auto &request = turn->conv.request;
        request.level = s.level;
        request.spokenLanguage = s.spokenLanguage;
        request.history = std::move(s.history);
        request.utterance = input.utterance;
        request.screenshot = input.screenshot;
        request.editor = input.editor;
        request.workspaceAccess = input.workspaceAccess;
        request.editorConnected = input.editorConnected;
        request.memory = std::move(s.memory);

        // Drops the session's waiting turns, so late answers to them get ErrTurnNotFound. It must
        // come before this turn is parked, or it would match the session id and drop this one too.
        sweep(turn->sessionId, turn->createdAt);
        if (needFileList)
            return prefetchFileList(std::move(turn));
        return advance(ctx, std::move(turn), {});
    }

    // Taking the turn out of pending_ first means two submissions cannot both advance it: while
    // one holds the turn, the other gets ErrTurnNotFound.
    Result<Turn> submitToolResults(const Context &ctx, const Uuid &sessionId, const Uuid &turnId,
        std::vector<ToolResult> results) override
    {
        PendingPtr turn = take(sessionId, turnId);
        if (!turn)
            return ErrTurnNotFound;

        std::unordered_map<std::string_view, ToolResult *> byId;
        // Equal counts, no repeated id and every requested id present add up to a one-to-one match
        // in any order. For requests a and b, answers b, a pass; a, a fail at emplace and a, c
        // fail at contains.
        bool matches = results.size() == turn->requests.size();
        for (auto &result : results)
            matches = matches && byId.emplace(result.id, &result).second;
        for (const auto &request : turn->requests)
            matches = matches && byId.contains(request.id);
        if (!matches) {
            // Put back so the app can submit again. createdAt is unchanged, so the 300 seconds do
            // not start afresh.
            restore(std::move(turn));
            return ErrInvalidRequest;
        }

        // Refusals come first, then the answers in the order of the requests, whatever order the
        // app used.
        std::vector<ToolResult> forModel = turn->refused;
        std::vector<std::function<void(session::Memory &)>> updates;
        for (const auto &request : turn->requests) {
            // Only the content moves: the index's keys still view the ids of `results`.
            ToolResult &answer = *byId.at(request.id);
            ToolResult result { request.id, std::move(answer.content), answer.isError };
            if (result.content.size() > kMaxToolResultBytes)
                result = ToolResult { request.id, std::string(kTooLarge), true };
            // A file takes two forms: numbered lines for the model, and plain LF text for memory
            // and `seen`, where the numbers would pass for file content.
            if (!result.isError && request.name == ToolName::ReadFile) {
                std::string text = lfOnly(result.content);
                result.content = tutor::numberLines(text);
                // The lambda copies `text`, so it must be built before `text` is moved into
                // `seen`.
                updates.push_back(
                    [path = request.path, text](session::Memory &m) { m.rememberFile(path, text); });
                turn->seen.insert_or_assign(request.path, std::move(text));
            } else if (!result.isError && request.name == ToolName::ListFiles && request.glob.empty()) {
                // Only a listing without a glob becomes the session's file list; a filtered one
                // would hide files from later turns.
                updates.push_back([list = result.content](session::Memory &m) { m.fileList = list; });
            }
            forModel.push_back(std::move(result));
        }
        if (!updates.empty()) {
            // A failure means the session is gone; the turn still finishes with what it has.
            (void)d_.sessions->updateMemory(ctx, sessionId, [&updates](session::Memory &m) {
                for (const auto &update : updates)
                    update(m);
            });
        }

        // The model has not run yet, so the list goes in as request memory, not as the result of a
        // lookup it never made. The prefetch cleared `refused` and asked for one lookup, so
        // forModel holds just that answer. If it is an error, the turn goes on without a list.
        if (turn->prefetching) {
            turn->prefetching = false;
            const ToolResult &list = forModel.back();
            if (!list.isError)
                turn->conv.request.memory.fileList = list.content;
            return advance(ctx, std::move(turn), {});
        }
        return advance(ctx, std::move(turn), std::move(forModel));
    }

private:
    // createdAt here is the wall time at which the record is built; the turn's age is measured
    // from PendingTurn::createdAt instead.
    Turn record(const PendingTurn &turn, std::string_view status) const
    {
        Turn t;
        t.id = turn.id;
        t.sessionId = turn.sessionId;
        t.status = std::string(status);
        t.createdAt = d_.clock->now();
        return t;
    }

    // Strictly greater, so a turn exactly 300 seconds old is still accepted.
    bool stale(const PendingTurn &turn, Monotonic now) const
    {
        return now - turn.createdAt > kPendingTurnMaxAge;
    }

    // Removes stale turns of other sessions as well. No timer does this; it happens when a turn is
    // created.
    void sweep(const Uuid &sessionId, Monotonic now)
    {
        std::vector<PendingPtr> removed; // destroyed after the lock is released
        std::lock_guard lock(mu_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second->sessionId == sessionId || stale(*it->second, now)) {
                removed.push_back(std::move(it->second));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // An unknown id, another session's turn and a stale turn all give null. A stale turn is left
    // in the map for sweep.
    PendingPtr take(const Uuid &sessionId, const Uuid &turnId)
    {
        const Monotonic now = d_.clock->monotonic();
        std::lock_guard lock(mu_);
        const auto it = pending_.find(turnId);
        if (it == pending_.end() || it->second->sessionId != sessionId || stale(*it->second, now))
            return nullptr;
        PendingPtr turn = std::move(it->second);
        pending_.erase(it);
        return turn;
    }

    void restore(PendingPtr turn)
    {
        std::lock_guard lock(mu_);
        // Copied first, so the key does not depend on the pointer handed over in the same call.
        const Uuid id = turn->id;
        pending_.insert_or_assign(id, std::move(turn));
    }

    // Asks the app for the full listing before the first model step. `rounds` stays at 0, so this
    // uses up none of the model's lookups.
    Result<Turn> prefetchFileList(PendingPtr turn)
    {
        turn->prefetching = true;
        turn->requests
            = { ToolRequest { std::string(kPrefetchId), std::string(ToolName::ListFiles), {}, {}, {} } };
        turn->refused.clear();
        Turn out = record(*turn, TurnStatus::RequiresTools);
        out.toolRequests = turn->requests;
        restore(std::move(turn));
        return out;
    }

    // Splits a step's lookups into those for the app and refusals for the model, keeping their
    // ids. The first check that fails picks the text: without access, even a bad path is answered
    // with kRefuseNoAccess.
    std::vector<ToolRequest> triage(
        PendingTurn &turn, std::vector<ToolRequest> requests, std::vector<ToolResult> &refusals) const
    {
        std::vector<ToolRequest> forwarded;
        for (auto &request : requests) {
            std::string_view refusal;
            if (!turn.conv.request.workspaceAccess)
                refusal = kRefuseNoAccess;
            else if (turn.rounds > d_.options.maxToolRounds)
                refusal = kRefuseNoRounds;
            else if (request.name == ToolName::ReadFile && !safeRelativePath(request.path))
                refusal = kRefuseBadPath;
            else if (request.name == ToolName::SearchCode && trimSpace(request.query).empty())
                refusal = kRefuseEmptyQuery;
            else if (request.name != ToolName::ListFiles && request.name != ToolName::ReadFile
                && request.name != ToolName::SearchCode)
                refusal = kRefuseUnknownTool;
            if (refusal.empty())
                forwarded.push_back(std::move(request));
            else
                refusals.push_back(ToolResult { request.id, std::string(refusal), true });
        }
        return forwarded;
    }

    // Runs model steps until one replies, fails or needs the app. The turn is destroyed on return
    // unless restore took it, so a failed turn cannot be resumed.
    Result<Turn> advance(const Context &ctx, PendingPtr turn, std::vector<ToolResult> results)
    {
        while (true) {
            turn->conv.toolResults = std::move(results);
            results.clear();
            const Monotonic started = d_.clock->monotonic();
            tutor::StepOutcome outcome = d_.tutor->advance(ctx, turn->conv);
            const double latency = millis(d_.clock->monotonic() - started);
            // Logged ahead of the checks below so failed steps are recorded too, and before the
            // requests it counts are moved out.
            logStep(*turn, outcome, latency);

            if (outcome.error)
                return outcome.error;
            if (outcome.step.reply)
                return complete(ctx, *turn, *outcome.step.reply);
            auto &requests = outcome.step.toolRequests;
            if (requests.empty())
                return ErrEmptyResponse;
            // With the default limit of 2, steps 1 and 2 may reach the app, steps 3 and 4 get
            // refusals only, which still lets the model reply, and step 5 ends the turn.
            ++turn->rounds;
            if (turn->rounds > d_.options.maxToolRounds + 2 || !idsUsable(requests))
                return ErrSchemaMismatch;

            std::vector<ToolResult> refusals;
            auto forwarded = triage(*turn, std::move(requests), refusals);
            // Needed twice: `refused` waits for the app's answers, while `results` goes straight
            // back to the model if nothing is forwarded.
            turn->refused = refusals;
            results = std::move(refusals);
            if (forwarded.empty()) {
                turn->requests.clear();
                continue;
            }
            turn->requests = std::move(forwarded);
            Turn out = record(*turn, TurnStatus::RequiresTools);
            out.toolRequests = turn->requests;
            // Comes last because another thread may take the turn once it is in pending_, and
            // `turn` is null after the move.
            restore(std::move(turn));
            return out;
        }
    }

    // A blank reply fails the turn, while actions and annotations that break the policy are just
    // left out.
    Result<Turn> complete(const Context &ctx, PendingTurn &turn, const tutor::Reply &reply)
    {
        const std::string_view text = trimSpace(reply.text);
        if (text.empty())
            return ErrEmptyResponse;

        auto actions = sanitizeActions(turn.level, turn.seen, turn.activePath, reply.actions);
        if (actions.size() < reply.actions.size())
            d_.logger->write(LogLevel::Warn, "policy dropped tutor actions",
                { { "session_id", turn.sessionId.canonical() },
                    { "dropped_actions", reply.actions.size() - actions.size() } });
        const bool hasScreenshot = turn.conv.request.screenshot.has_value();
        auto annotations = sanitizeAnnotations(hasScreenshot, reply.annotations);

        d_.logger->write(LogLevel::Info, "tutor turn",
            { { "session_id", turn.sessionId.canonical() }, { "turn_id", turn.id.canonical() },
                { "turn_latency", millis(d_.clock->monotonic() - turn.createdAt) },
                { "tool_rounds", turn.rounds }, { "has_screenshot", hasScreenshot },
                { "actions", actions.size() }, { "annotations_proposed", reply.annotations.size() },
                { "annotations_drawn", annotations.size() } });

        // Stored before the record is built: if this fails, the caller gets the error and not a
        // reply that the history lacks.
        if (auto err = d_.sessions->appendExchange(ctx, turn.sessionId,
                session::Exchange { turn.utterance, std::string(text) }, d_.options.maxHistory))
            return err;

        Turn out = record(turn, TurnStatus::Completed);
        out.reply = std::string(text);
        // Notes are cut to the limit rather than refused, and are not part of the stored exchange.
        out.notes = std::string(cutCodePoints(trimSpace(reply.notes), kMaxNotes));
        out.actions = std::move(actions);
        out.annotations = std::move(annotations);
        return out;
    }

    void logStep(const PendingTurn &turn, const tutor::StepOutcome &outcome, double latency)
    {
        std::vector<LogField> fields;
        // Eleven fixed fields and the optional error.
        fields.reserve(12);
        if (outcome.error)
            fields.emplace_back("error", outcome.error.message());
        const auto &request = turn.conv.request;
        fields.emplace_back("session_id", turn.sessionId.canonical());
        fields.emplace_back("turn_id", turn.id.canonical());
        fields.emplace_back("learner_level", request.level);
        fields.emplace_back("input_tokens", outcome.usage.inputTokens);
        fields.emplace_back("output_tokens", outcome.usage.outputTokens);
        fields.emplace_back("has_screenshot", request.screenshot.has_value());
        fields.emplace_back("has_editor_context", request.editor.has_value());
        fields.emplace_back("workspace_access", request.workspaceAccess);
        // advance raises `rounds` after this call, so a turn's first step logs 0.
        fields.emplace_back("tool_round", turn.rounds);
        fields.emplace_back("tool_requests", outcome.step.toolRequests.size());
        fields.emplace_back("tutor_latency", latency);
        d_.logger->write(outcome.error ? LogLevel::Error : LogLevel::Info, "tutor step", std::move(fields));
    }

    ServiceDeps d_;
    std::mutex mu_; // guards pending_ only; never held across a model or store call
    // Turns waiting for the app, by turn id. A turn being advanced is not in here.
    std::unordered_map<Uuid, PendingPtr> pending_;
};

} // namespace

std::unique_ptr<Service> newService(ServiceDeps deps)
{
    return std::make_unique<TutoringService>(std::move(deps));
}

} // namespace nubo::tutoring
