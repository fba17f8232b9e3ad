#pragma once
// The tutor backed by the AI provider's Responses API: one model step per `advance`, the per-turn
// transcript kept in the conversation's state, every failure one of the tutor's sentinels with a
// fixed suffix and never a transport detail.

#include "repositories/tutor/tutor.h"
#include "tutoring/errors.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace nubo::tutor::gpt {

struct Options
{
    std::string apiKey;
    std::string baseUrl;
    std::string model = "gpt-6.1-sol";
    std::string effort = "low";
    std::int64_t maxTokens = 16000;
    std::chrono::milliseconds timeout = std::chrono::seconds(90); // one model step
    // An answer longer than this is abandoned as unusable: no real step comes near it, and reading
    // on would let the provider (or whatever answers in its place) fill the memory.
    std::size_t maxAnswerBytes = std::size_t(32) << 20;
};

// The per-turn transcript: every item sent so far, as JSON text.
struct Transcript
{
    std::vector<std::string> input;
};

class Tutor final : public tutor::Tutor
{
public:
    StepOutcome advance(const Context &ctx, Conversation &conversation) override;

private:
    friend Result<std::unique_ptr<tutor::Tutor>> New(const Options &options);
    explicit Tutor(Options options);

    Options options_; // base URL without trailing "/"
};

// Fails with "openai.api_key is not configured" for a key that is blank, and with
// "openai.base_url must use https" for a base URL that would send the key in clear text to a host
// other than this machine. The key itself is kept untrimmed.
Result<std::unique_ptr<tutor::Tutor>> New(const Options &options);

// The longest `reply` text, in UTF-8 bytes, that a step may carry: four bytes for every output token
// (no token decodes to more), and never under 64 KiB. A longer one is read as a truncated answer;
// an edit's new text is not bounded so.
std::size_t replyBound(std::int64_t maxTokens);

// The base-URL rule shared with the voice minter: empty when the URL may be used, else the error text.
std::string checkBaseUrl(const std::string &baseUrl);

} // namespace nubo::tutor::gpt
