/*
 * Carries one question to its final answer: creates a turn, and while the backend asks for
 * lookups, runs them and submits their results, which yields the next turn. A failing lookup
 * becomes an error result, while errors of the exchange itself are thrown to the awaiter.
 */
#include "TurnLoop.h"

#include <QLoggingCategory>

#include <exception>
#include <vector>

namespace nubo::TurnLoop {
namespace {

Q_LOGGING_CATEGORY(lcTurn, "vantle.turn")

// A turn answered with status 200 that asks for lookups without naming any cannot go on.
constexpr int kAnswerStatus = 200;

QCoro::Task<wire::ToolResult> guardedLookup(LookupRunner &lookups, wire::ToolRequest request)
{
    // Copied first because the request is moved into the lookup, and the failure result still
    // needs the id.
    const std::string id = request.id;
    try {
        co_return co_await lookups.runLookup(std::move(request));
    } catch (const std::exception &e) {
        qCWarning(lcTurn, "a project lookup failed: %s", e.what());
    } catch (...) {
        qCWarning(lcTurn, "a project lookup failed");
    }
    co_return wire::ToolResult { id, "The lookup failed in the app.", true };
}

// All lookups of the round start before any is awaited; the results come back in request order,
// whatever order they finish in.
QCoro::Task<std::vector<wire::ToolResult>> runRound(
    LookupRunner &lookups, const std::vector<wire::ToolRequest> &requests)
{
    std::vector<QCoro::Task<wire::ToolResult>> running;
    running.reserve(requests.size());
    for (const wire::ToolRequest &request : requests)
        running.push_back(guardedLookup(lookups, request));
    std::vector<wire::ToolResult> results;
    results.reserve(requests.size());
    for (QCoro::Task<wire::ToolResult> &task : running)
        results.push_back(co_await std::move(task));
    co_return results;
}

} // namespace

// The client and the question are held by the coroutine, but `lookups` is a reference and must
// outlive the returned task.
QCoro::Task<wire::Turn> ask(BackendClient client, Question question, LookupRunner &lookups)
{
    wire::Turn turn = co_await client.createTurn(question.sessionId, std::move(question.utterance),
        std::move(question.screenshot), std::move(question.editorContext), question.workspaceAccess,
        question.editorConnected);
    int rounds = 0;
    while (turn.requiresTools()) {
        if (turn.toolRequests.empty())
            throw BackendError::badResponse(kAnswerStatus);
        // `rounds` counts the rounds already submitted, so exactly kMaxRounds may run; a turn that
        // still wants lookups after them throws.
        if (rounds == kMaxRounds)
            throw BackendError::lookupLoop();
        std::vector<wire::ToolResult> results = co_await runRound(lookups, turn.toolRequests);
        turn = co_await client.submitToolResults(question.sessionId, turn.id, std::move(results));
        ++rounds;
    }
    co_return turn;
}

} // namespace nubo::TurnLoop
