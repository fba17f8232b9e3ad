/*
 * Lets a test drive code written against Clock, Tutor, Minter and EventLog without a provider and
 * without waiting. The test queues tutor outcomes, runs the code, moves time with advance, and
 * then reads what the fakes recorded. FakeClock, FakeTutor and RecordingLog lock their own access,
 * but their public vectors can also be reached without the lock, so read those directly only when
 * no other thread can still write. FakeMinter has no lock.
 */
#pragma once
// Test doubles for the tutoring service: a scripted tutor, a minter, a hand-moved clock and a log
// that keeps its lines.

#include "repositories/tutor/tutor.h"
#include "repositories/voice/voice.h"
#include "tutoring/clock.h"
#include "tutoring/event_log.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nubo::fakes {

class FakeClock final : public Clock
{
public:
    std::chrono::system_clock::time_point now() const override
    {
        std::lock_guard lock(mu_);
        return wall_;
    }
    std::chrono::steady_clock::time_point monotonic() const override
    {
        std::lock_guard lock(mu_);
        return mono_;
    }
    // Both readings move under one lock by the same step, so wall times and measured ages agree.
    // The cast drops whatever is finer than the system clock's tick.
    void advance(std::chrono::steady_clock::duration d)
    {
        std::lock_guard lock(mu_);
        mono_ += d;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }

private:
    mutable std::mutex mu_;
    std::chrono::system_clock::time_point wall_
        = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
    // Well past the clock's epoch, so a default time_point lies 1000 hours back and not at the
    // present.
    std::chrono::steady_clock::time_point mono_
        = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
};

// Answers each step with the next scripted outcome, and records what it was asked.
class FakeTutor final : public tutor::Tutor
{
public:
    // A copy of the conversation as it stood when the step began, so later changes by the caller
    // do not alter the record.
    struct Call
    {
        tutor::Request request;
        std::vector<session::ToolResult> toolResults;
        bool hadState = false;
        bool cancelled = false;
    };

    // The hook runs inside advance (before the outcome is taken), e.g. to move the clock or block.
    std::function<void()> during;
    // Used when the script has run out.
    std::optional<tutor::StepOutcome> always;

    void push(tutor::StepOutcome outcome)
    {
        std::lock_guard lock(mu_);
        script_.push_back(std::move(outcome));
    }
    void reply(std::string text, std::string notes = {}, std::vector<session::EditorAction> actions = {},
        std::vector<session::ScreenAnnotation> annotations = {}, tutor::Usage usage = {})
    {
        tutor::StepOutcome o;
        o.step.reply
            = tutor::Reply { std::move(text), std::move(notes), std::move(actions), std::move(annotations) };
        o.usage = usage;
        push(std::move(o));
    }
    void lookups(std::vector<session::ToolRequest> requests, tutor::Usage usage = {})
    {
        tutor::StepOutcome o;
        o.step.toolRequests = std::move(requests);
        o.usage = usage;
        push(std::move(o));
    }
    // Usage goes along with the error, so a test can check how the tokens of a failed step are
    // counted.
    void fail(Error error, tutor::Usage usage = {})
    {
        tutor::StepOutcome o;
        o.error = std::move(error);
        o.usage = usage;
        push(std::move(o));
    }

    tutor::StepOutcome advance(const Context &ctx, tutor::Conversation &conversation) override
    {
        // Runs before the lock is taken: the hook may call push or callCount, which would deadlock
        // on this non-recursive mutex, and may block without holding up other threads.
        if (during)
            during();
        std::lock_guard lock(mu_);
        // Recorded before the state is set below, so hadState is false on a conversation's first
        // step and true on later ones. Cancellation is read after the hook, so a hook that cancels
        // shows up here.
        calls.push_back({ conversation.request, conversation.toolResults, conversation.state.has_value(),
            ctx.cancelled() });
        conversation.state = static_cast<int>(calls.size());
        // always is copied, so it can answer any number of steps. Without it the error is outside
        // the sentinel set, and is() matches no sentinel.
        if (script_.empty()) {
            if (always)
                return *always;
            tutor::StepOutcome o;
            o.error = Error::other("fake tutor: script ran out");
            return o;
        }
        // Moved out first, since pop_front destroys the element.
        auto next = std::move(script_.front());
        script_.pop_front();
        return next;
    }

    std::size_t callCount()
    {
        std::lock_guard lock(mu_);
        return calls.size();
    }

    std::vector<Call> calls;

private:
    std::mutex mu_;
    std::deque<tutor::StepOutcome> script_;
};

class FakeMinter final : public voice::Minter
{
public:
    Result<voice::Credentials> mint(const Context &ctx, const voice::Config &config) override
    {
        // Recorded before the error check, so failed attempts count too; sawCancelled keeps the
        // latest call only.
        configs.push_back(config);
        sawCancelled = ctx.cancelled();
        if (error)
            return error;
        return voice::Credentials { "secret", 1234, "voice-model", "wss://example.invalid/v1/realtime" };
    }

    Error error;
    std::vector<voice::Config> configs;
    bool sawCancelled = false;
};

class RecordingLog final : public EventLog
{
public:
    struct Line
    {
        LogLevel level;
        std::string message;
        std::vector<LogField> fields;

        std::vector<std::string> keys() const
        {
            std::vector<std::string> k;
            for (const auto &f : fields)
                k.push_back(f.key);
            return k;
        }
        // Returns the first field with this key, or null. The pointer leads into this Line, so
        // keep the copy from withMessage in a variable while using it.
        const LogValue *get(std::string_view key) const
        {
            for (const auto &f : fields)
                if (f.key == key)
                    return &f.value;
            return nullptr;
        }
        // A missing field and one of another type both give T{}, so a false or 0 does not prove
        // that the field exists; use get for that. LogField stores an int as std::int64_t, so ask
        // for that type.
        template<typename T> T as(std::string_view key) const
        {
            const LogValue *v = get(key);
            return v && std::holds_alternative<T>(*v) ? std::get<T>(*v) : T {};
        }
    };

    void write(LogLevel level, std::string_view message, std::vector<LogField> fields) override
    {
        std::lock_guard lock(mu_);
        // The message is copied because the view may not outlive the call.
        lines.push_back({ level, std::string(message), std::move(fields) });
    }

    std::vector<Line> withMessage(std::string_view message)
    {
        std::lock_guard lock(mu_);
        std::vector<Line> out;
        for (const auto &l : lines)
            if (l.message == message)
                out.push_back(l);
        return out;
    }

    std::vector<Line> lines;

private:
    std::mutex mu_;
};

} // namespace nubo::fakes
