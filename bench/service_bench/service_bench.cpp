// The tutoring service's own cost for one completed turn with two lookup rounds and a 200 KB
// active file, against a tutor that answers at once. Baseline, measured in the same run: the fake
// tutor's own work for the turn's three steps plus one copy of the turn's input.

#include "repositories/memory/session_repository.h"
#include "tutoring/service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace nubo;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 9;
constexpr int kTurnsPerRound = 400;

// Plays a fixed script of three steps, all built in the constructor, so that a call costs little
// more than copying one outcome. The step counter belongs to the object and not to the
// conversation: each turn must call it exactly three times, or the next turn would begin in the
// middle of the script.
class InstantTutor final : public tutor::Tutor
{
public:
    InstantTutor()
    {
        // The first step asks for two lookups at once and the second for one more. The third asks
        // for none and carries the reply, which ends the turn. The call ids must match those that
        // the benchmark's tool results use.
        steps_[0].step.toolRequests = { { "call_1", "read_file", "lib/util.py", {}, {} },
            { "call_2", "search_code", {}, "parse_config", {} } };
        steps_[1].step.toolRequests = { { "call_3", "read_file", "lib/config.py", {}, {} } };
        steps_[2].step.reply = tutor::Reply { "Look at line 120: the loop stops one item early.",
            "The loop in src/app.py at line 120 uses range(len(items) - 1).",
            { { "highlight_lines", "", { 118, 121 }, "this loop", {}, {} },
                { "propose_edit", "", { 120, 120 }, "include the last item",
                    "    for i in range(len(items)):", {} } },
            { { "box", 100, 200, 300, 80, "the loop" } } };
    }

    tutor::StepOutcome advance(const Context &, tutor::Conversation &conversation) override
    {
        conversation.state = next_;
        tutor::StepOutcome out = steps_[next_];
        // The index runs 0, 1, 2 and back to 0, so the same object serves turn after turn without
        // a reset.
        next_ = (next_ + 1) % 3;
        return out;
    }

private:
    tutor::StepOutcome steps_[3];
    int next_ = 0;
};

// Formats each line as the process's JSON logger would, and keeps only its length.
class FormattingLog final : public EventLog
{
public:
    void write(LogLevel, std::string_view message, std::vector<LogField> fields) override
    {
        // The ordered variant keeps the keys in the order they are added: level, then the fields,
        // then the message. The level is written as the same text whatever level was passed in,
        // since only the formatting work counts.
        nlohmann::ordered_json line;
        line["level"] = "info";
        for (auto &field : fields)
            std::visit([&](auto &v) { line[field.key] = v; }, field.value);
        line["message"] = message;
        bytes += line.dump().size();
    }
    std::size_t bytes = 0;
};

std::string sourceFile(std::size_t bytes)
{
    std::string text;
    for (int line = 1; text.size() < bytes; ++line)
        text += "    value_" + std::to_string(line) + " = compute(items[" + std::to_string(line)
            + "]) # note\r\n";
    text.resize(bytes);
    return text;
}

// Takes its vector by value, so sorting leaves the caller's samples in order. It needs at least
// one sample; the nine rounds used here give index 4, the true middle.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    auto store = std::make_shared<memory::SessionRepository>();
    auto tutorFake = std::make_shared<InstantTutor>();
    auto log = std::make_shared<FormattingLog>();
    auto service = tutoring::newService({ store, tutorFake, nullptr, log, nullptr, {} });
    const Context ctx;
    const auto session = service->createSession(ctx, "intermediate", "en").value();
    store->updateMemory(ctx, session.id, [](session::Memory &m) { m.fileList = "src/app.py\nlib/util.py"; });

    tutoring::CreateTurnInput input;
    input.sessionId = session.id;
    input.utterance = "why does my loop skip the last item?";
    input.editor = session::EditorContext { "src/app.py", "python", sourceFile(200'000),
        session::LineRange { 120, 120 }, {} };
    input.workspaceAccess = true;
    input.editorConnected = true;
    const std::string utilFile = sourceFile(6'000);
    const std::string configFile = sourceFile(3'000);

    // Drives one turn through the three scripted steps: creating it yields the first two lookups,
    // the first results lead to the third lookup, and its result leads to the reply. The results
    // of the first round are handed over in the reverse of the order in which they were asked for.
    auto runTurn = [&] {
        auto turn = service->createTurn(ctx, input);
        turn = service->submitToolResults(ctx, session.id, turn.value().id,
            { { "call_2", "lib/util.py:12: def parse_config", false }, { "call_1", utilFile, false } });
        turn = service->submitToolResults(
            ctx, session.id, turn.value().id, { { "call_3", configFile, false } });
        // Stops the whole run unless the turn reached its reply. Otherwise a broken turn would be
        // timed as a cheap one, and the tutor's script could be out of step for the turns that
        // follow.
        if (!turn.ok() || turn.value().status != "completed") {
            std::fprintf(stderr, "turn failed: %s\n", turn.error().message().c_str());
            std::exit(1);
        }
    };
    // A separate instance, so that the baseline's calls do not advance the script that the service
    // is going through.
    InstantTutor baselineTutor;
    std::size_t sink = 0;
    auto runBaseline = [&] {
        tutoring::CreateTurnInput copy = input;
        sink += copy.editor->content.size();
        tutor::Conversation conversation;
        // The three steps hold 2, 1 and 0 lookups. With the 200,000 bytes of the copied file, each
        // baseline turn adds 200,003 to the sink.
        for (int step = 0; step < 3; ++step)
            sink += baselineTutor.advance(ctx, conversation).step.toolRequests.size();
    };

    std::vector<double> serviceUs, baselineUs;
    for (int round = 0; round < kRounds; ++round) {
        // Each round times a block of service turns and then an equal block of baseline turns,
        // with the middle reading ending one and starting the other. Dividing by 400 gives the
        // mean turn of that round, and the median is then taken over the rounds.
        auto t0 = Steady::now();
        for (int i = 0; i < kTurnsPerRound; ++i)
            runTurn();
        auto t1 = Steady::now();
        for (int i = 0; i < kTurnsPerRound; ++i)
            runBaseline();
        auto t2 = Steady::now();
        serviceUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kTurnsPerRound);
        baselineUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kTurnsPerRound);
    }
    const double s = median(serviceUs);
    const double b = median(baselineUs);
    std::printf("service_bench: one turn, two lookup rounds, 200 KB active file (median of %d x %d turns)\n",
        kRounds, kTurnsPerRound);
    std::printf("  service          %9.1f us per turn\n", s);
    std::printf("  baseline         %9.1f us per turn (fake tutor's work + one copy of the input)\n", b);
    // The subtraction removes the fake tutor's steps and one input copy from the service's figure,
    // leaving what the service adds itself.
    std::printf("  service's own    %9.1f us per turn (target < 1000 us)\n", s - b);
    std::printf("  ratio            %9.2fx baseline\n", s / b);
    // Using the sink in the exit code keeps the baseline's work from being dropped as unused. It
    // is above zero after a full run, so the comparison is false and the program exits with 0.
    return sink == 0;
}
