/*
 * Runs one model step over HTTP: `advance` brings the transcript up to date, has `requestBody`
 * render it, and hands the body to `post`, which turns each way the exchange can end into a step
 * or an error. The transcript inside `conversation.state` is the state that links one step to the
 * next, so the same conversation object has to come back for each step of a turn. `New` does the
 * configuration checks before a tutor exists.
 */
#include "repositories/tutor/gpt/gpt.h"

#include "repositories/provider/http.h"
#include "repositories/provider/json_text.h"
#include "repositories/tutor/gpt/prompt.h"
#include "repositories/tutor/gpt/response.h"
#include "tutoring/text.h"

#include <algorithm>
#include <limits>

namespace nubo::tutor::gpt {

namespace {

std::string statusSuffix(long status)
{
    return "status " + std::to_string(status);
}

Result<Step> post(const Context &ctx, const Options &options, const std::string &body,
    std::chrono::steady_clock::time_point deadline, std::vector<std::string> &transcript, Usage &usage)
{
    using Failure = provider::PostResponse::Failure;
    // Runs before the URL is put together, so a line break or other control character in the key
    // or base URL ends the step with nothing sent.
    if (provider::hasControlCharacters(options.apiKey) || provider::hasControlCharacters(options.baseUrl))
        return Error::wrap(ErrProviderRequestFailed, "build request");
    const std::string url = options.baseUrl + "/v1/responses";
    if (!provider::parseUrl(url).ok)
        return Error::wrap(ErrProviderRequestFailed, "build request");

    // Asks for one byte more than the limit, so that an answer of exactly `maxAnswerBytes` can be
    // told from a longer one.
    const provider::PostResponse answer = provider::postJson(
        ctx, { url, options.apiKey, body, deadline, options.maxAnswerBytes + 1 });
    switch (answer.failure) {
    case Failure::None:
        break;
    case Failure::TimedOut:
        return Error::wrap(ErrProviderRequestFailed, "timed out");
    case Failure::Connection:
        return Error::wrap(ErrProviderRequestFailed, "connection error");
    case Failure::ReadBody:
        return Error::wrap(ErrProviderRequestFailed, "read response");
    }
    // Rate limiting has its own sentinel, so a caller can tell it from other failures: 429 gives
    // `ErrProviderRateLimited`, while 503, or even 201, gives `ErrProviderRequestFailed`.
    if (answer.status == 429)
        return Error::wrap(ErrProviderRateLimited, statusSuffix(answer.status));
    if (answer.status != 200)
        return Error::wrap(ErrProviderRequestFailed, statusSuffix(answer.status));
    if (answer.truncated || answer.body.size() > options.maxAnswerBytes)
        return Error::wrap(ErrResponseTruncated, "answer too large");
    // Reached only with a 200 answer within the size limit. A step may carry no reply, so that is
    // tested before the reply's length is.
    auto step = readAnswer(answer.body, transcript, usage);
    if (step && step.value().reply && step.value().reply->text.size() > replyBound(options.maxTokens))
        return Error::wrap(ErrResponseTruncated, "reply too long");
    return step;
}

} // namespace

std::size_t replyBound(std::int64_t maxTokens)
{
    constexpr std::size_t kFloor = std::size_t(64) << 10;
    if (maxTokens <= 0)
        return kFloor;
    const auto tokens = static_cast<std::uint64_t>(maxTokens);
    // Compares before multiplying, because `tokens * 4` could wrap round to a small bound; such a
    // count gets the largest size instead.
    if (tokens > std::numeric_limits<std::size_t>::max() / 4)
        return std::numeric_limits<std::size_t>::max();
    // The default 16000 tokens give 64000, which is under the floor, so the bound is 65536; 20000
    // tokens give 80000.
    return std::max(kFloor, std::size_t(tokens) * 4);
}

std::string checkBaseUrl(const std::string &baseUrl)
{
    const provider::UrlParts parts = provider::parseUrl(baseUrl);
    // A URL that cannot be parsed fails at each call instead, without sending anything.
    if (!parts.ok || parts.scheme == "https" || provider::isLoopbackHost(parts.host))
        return {};
    return "openai.base_url must use https";
}

Tutor::Tutor(Options options)
    : options_(std::move(options))
{
    options_.baseUrl = provider::withoutTrailingSlashes(options_.baseUrl);
}

Result<std::unique_ptr<tutor::Tutor>> New(const Options &options)
{
    if (tutoring::trimSpace(options.apiKey).empty())
        return Error::other("openai.api_key is not configured");
    if (auto problem = checkBaseUrl(provider::withoutTrailingSlashes(options.baseUrl)); !problem.empty())
        return Error::other(std::move(problem));
    // The constructor is private and `New` is its friend, so `std::make_unique` could not be used
    // here.
    return std::unique_ptr<tutor::Tutor>(new Tutor(options));
}

StepOutcome Tutor::advance(const Context &ctx, Conversation &conversation)
{
    // The step's limit covers the whole exchange, reading the answer included.
    const auto deadline = ctx.withDeadline(provider::deadlineAfter(options_.timeout)).deadline().value();
    StepOutcome outcome;

    // The pointer form of `any_cast` yields null when the state holds no `Transcript`, which is
    // how the first step of a turn is recognised.
    auto *transcript = std::any_cast<Transcript>(&conversation.state);
    if (transcript) {
        for (const session::ToolResult &result : conversation.toolResults) {
            transcript->input.push_back(provider::jsonText(nlohmann::json {
                { "type", "function_call_output" },
                { "call_id", result.id },
                { "output", result.isError ? "error: " + result.content : result.content },
            }));
        }
    } else {
        // Tool results given to a first step answer nothing the model asked, so they are not sent.
        conversation.state = Transcript { firstInput(conversation.request) };
        // Fetched again because the pointer from the first cast is still null after the
        // assignment.
        transcript = std::any_cast<Transcript>(&conversation.state);
    }

    const std::string body = requestBody(
        { options_.model, options_.effort, options_.maxTokens }, conversation.request, transcript->input);
    // Usage goes straight into the outcome, so what was recorded there is kept even when the step
    // ends in an error.
    auto step = post(ctx, options_, body, deadline, transcript->input, outcome.usage);
    if (step)
        outcome.step = std::move(step).value();
    else
        outcome.error = step.error();
    return outcome;
}

} // namespace nubo::tutor::gpt
