// Model-chosen actions and annotations through the policy: no crash, and what comes out always
// respects the limits the learner's editor and overlay rely on.

#include "tutoring/policy.h"
#include "tutoring/text.h"

#include <nubo/wire/Utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace nubo;

namespace {

// Reads the input as a stream of small fields.
struct Reader
{
    // The part not yet read. Each method takes its bytes from the front, so the order of calls
    // decides what a byte means.
    std::string_view data;

    std::uint8_t byte()
    {
        // Past the end every byte reads as 0, so an item cut short is still completed: its numbers
        // become -20 and its texts empty.
        if (data.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(data.front());
        data.remove_prefix(1);
        return b;
    }
    std::int64_t number()
    {
        // Mostly small numbers, sometimes the extremes.
        const std::uint8_t b = byte();
        if (b == 0xFF)
            return INT64_MAX;
        if (b == 0xFE)
            return INT64_MIN;
        // Bytes 0 to 253 map to -20 to 233, which gives negative, zero and ordinary line numbers.
        return static_cast<std::int64_t>(b) - 20;
    }
    std::string text()
    {
        const std::size_t n = std::min<std::size_t>(byte(), data.size());
        std::string out(data.substr(0, n));
        data.remove_prefix(n);
        return out;
    }
};

// The picks below use % 5 and % 4, which must follow the lengths of these arrays: a shorter array
// would be read past its end, and entries added to a longer one would never be picked.
const char *const kKinds[] = { "highlight_lines", "add_comment", "propose_edit", "open_file", "other" };
const char *const kShapes[] = { "box", "circle", "arrow", "label", "Box" };
const char *const kLevels[] = { "beginner", "intermediate", "advanced", "expert" };

void check(bool ok)
{
    // abort, unlike assert, also stops the run in builds that define NDEBUG.
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    Reader in { std::string_view(reinterpret_cast<const char *>(bytes), size) };
    tutoring::SeenFiles seen;
    seen.emplace("a.py", in.text());
    // If this name is also a.py, emplace keeps the first entry.
    seen.emplace(in.text(), in.text());
    const std::string level = kLevels[in.byte() % 4];
    const std::string active = in.byte() % 2 ? "a.py" : "";

    std::vector<session::EditorAction> actions;
    std::vector<session::ScreenAnnotation> annotations;
    // Each pass takes at least the selector byte, so the loop ends.
    while (!in.data.empty()) {
        if (in.byte() % 2) {
            session::EditorAction a;
            a.kind = kKinds[in.byte() % 5];
            a.filePath = in.byte() % 2 ? in.text() : "";
            // Braces evaluate left to right, so the start is read first. It may lie after the end,
            // as in 30 to 5, which the policy must not let through.
            a.range = { in.number(), in.number() };
            a.message = in.text();
            a.newText = in.text();
            actions.push_back(std::move(a));
        } else {
            annotations.push_back({ kShapes[in.byte() % 5], in.number() * 20, in.number() * 20,
                in.number() * 20, in.number() * 20, in.text() });
        }
    }

    const auto kept = tutoring::sanitizeActions(level, seen, active, actions);
    check(kept.size() <= tutoring::kMaxActions);
    int edits = 0;
    for (const auto &a : kept) {
        check(a.range.startLine >= 1 && a.range.endLine >= a.range.startLine);
        check(wire::countScalars(a.message) <= tutoring::kMaxActionMessage);
        edits += a.kind == "propose_edit";
        const auto file = seen.find(a.filePath);
        // The input never sets originalText, so text found here was put there by the policy, and
        // it must occur in the file as seen.
        if (file != seen.end() && a.kind == "propose_edit")
            check(file->second.find(a.originalText) != std::string::npos);
        // A file that was not seen may only be opened, and only by a path that passes
        // safeRelativePath.
        if (file == seen.end())
            check(a.kind == "open_file" && tutoring::safeRelativePath(a.filePath));
    }
    check(edits <= 1);

    // The same annotations go through twice; without a screenshot none may survive.
    for (const bool screenshot : { false, true }) {
        const auto marks = tutoring::sanitizeAnnotations(screenshot, annotations);
        check(screenshot || marks.empty());
        check(marks.size() <= tutoring::kMaxAnnotations);
        for (const auto &m : marks) {
            check(m.x >= 0 && m.x <= 1000 && m.y >= 0 && m.y <= 1000);
            // The far edges count too: x 900 with width 200 passes the check above but ends at
            // 1100 and fails here.
            check(m.x + m.width <= 1000 && m.y + m.height <= 1000 && m.width >= 0 && m.height >= 0);
            check(wire::countScalars(m.text) <= tutoring::kMaxAnnotationText);
        }
    }
    return 0;
}
