/*
 * Cuts the model's proposed editor actions and screen annotations down to those that are allowed,
 * in range and within the size limits. An entry that cannot be used is dropped without an error,
 * and the others keep their order. Actions are checked against the learner's level and the text of
 * the seen files, annotations against the screenshot grid. The path check decides only whether a
 * file that has not been seen may be opened. No state is kept between calls, and the results own
 * their strings.
 */
#include "tutoring/policy.h"

#include "tutoring/text.h"

#include <algorithm>

namespace nubo::tutoring {

using session::ActionKind;
using session::EditorAction;
using session::ScreenAnnotation;

namespace {

// An unknown level allows nothing. Adding a comment is the one kind withheld from beginners.
bool kindAllowed(std::string_view level, std::string_view kind)
{
    const bool common = kind == ActionKind::HighlightLines || kind == ActionKind::ProposeEdit
        || kind == ActionKind::OpenFile;
    if (level == session::Level::Beginner)
        return common;
    if (level == session::Level::Intermediate || level == session::Level::Advanced)
        return common || kind == ActionKind::AddComment;
    return false;
}

std::int64_t lineCount(std::string_view text)
{
    // Starts at one because the text after the last LF counts as a line even when empty: "" has 1
    // line and "a\n" has 2.
    std::int64_t n = 1;
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1))
        ++n;
    return n;
}

// Lines `first` to `last` (1-based, within the text) joined with LF, without a final LF.
std::string_view lineSpan(std::string_view text, std::int64_t first, std::int64_t last)
{
    // first must not exceed lineCount(text): past the last LF, find returns npos, and adding 1
    // wraps begin to 0, the start of the text.
    std::size_t begin = 0;
    for (std::int64_t line = 1; line < first; ++line)
        begin = text.find('\n', begin) + 1;
    std::size_t end = begin;
    for (std::int64_t line = first; line <= last; ++line) {
        const std::size_t lf = text.find('\n', end);
        if (lf == std::string_view::npos) {
            end = text.size();
            break;
        }
        end = line == last ? lf : lf + 1;
    }
    return text.substr(begin, end - begin);
}

std::string cleanMessage(std::string_view message)
{
    // Trimmed before the cut, so leading blanks do not use up the limit and a blank message comes
    // out empty, which sanitizeActions tests for.
    return std::string(cutCodePoints(trimSpace(message), kMaxActionMessage));
}

} // namespace

std::vector<EditorAction> sanitizeActions(std::string_view level, const SeenFiles &seen,
    std::string_view activePath, const std::vector<EditorAction> &proposed)
{
    std::vector<EditorAction> kept;
    bool editKept = false;
    std::map<std::string_view, std::int64_t> lineCounts; // a seen file may be a few hundred KB
    for (const auto &action : proposed) {
        // Counts kept actions, so dropped ones do not use up a place.
        if (kept.size() >= kMaxActions)
            break;
        if (!kindAllowed(level, action.kind))
            continue;
        const std::string_view path
            = action.filePath.empty() ? activePath : std::string_view(action.filePath);
        const bool openFile = action.kind == ActionKind::OpenFile;

        const auto file = seen.find(path);
        if (file == seen.end()) {
            // An unseen file can only be opened, not marked or edited. Its length is unknown, so
            // the line just gets a lower bound of 1.
            if (!openFile || !safeRelativePath(path))
                continue;
            const std::int64_t line = std::max<std::int64_t>(action.range.startLine, 1);
            kept.push_back(
                { action.kind, std::string(path), { line, line }, cleanMessage(action.message), {}, {} });
            continue;
        }

        const std::string_view text = file->second;
        // The keys are views into seen, which outlives this map. Each file is counted at most
        // once, however many actions name it.
        auto [counted, fresh] = lineCounts.try_emplace(file->first, 0);
        if (fresh)
            counted->second = lineCount(text);
        const std::int64_t n = counted->second;
        std::int64_t first
            = std::max<std::int64_t>(std::min(action.range.startLine, action.range.endLine), 1);
        std::int64_t last = std::max(action.range.startLine, action.range.endLine);
        last = std::max(std::min(last, n), first);
        if (first > n) {
            if (!openFile)
                continue;
            first = last = n;
        }
        std::string message = cleanMessage(action.message);
        if (message.empty() && !openFile)
            continue;

        EditorAction out { action.kind, std::string(path), { first, last }, std::move(message), {}, {} };
        // These two point at a single line, so the range shrinks to its first line.
        if (action.kind == ActionKind::AddComment || openFile) {
            out.range.endLine = first;
        } else if (action.kind == ActionKind::ProposeEdit) {
            // Set only by an edit that passed the checks above, so a dropped edit does not block a
            // later one.
            if (editKept)
                continue;
            editKept = true;
            out.newText = action.newText;
            // Taken from the seen text after clamping, so it matches the final range and has no LF
            // at the end.
            out.originalText = std::string(lineSpan(text, first, last));
        }
        kept.push_back(std::move(out));
    }
    return kept;
}

std::vector<ScreenAnnotation> sanitizeAnnotations(
    bool hasScreenshot, const std::vector<ScreenAnnotation> &proposed)
{
    std::vector<ScreenAnnotation> kept;
    if (!hasScreenshot)
        return kept;
    for (const auto &annotation : proposed) {
        if (kept.size() >= kMaxAnnotations)
            break;
        const std::string_view shape = annotation.shape;
        const bool region = shape == "box" || shape == "circle";
        if (!region && shape != "arrow" && shape != "label")
            continue;
        ScreenAnnotation out { annotation.shape, std::clamp<std::int64_t>(annotation.x, 0, kGridMax),
            std::clamp<std::int64_t>(annotation.y, 0, kGridMax), 0, 0,
            std::string(cutCodePoints(trimSpace(annotation.text), kMaxAnnotationText)) };
        // A label is nothing but its text; the other shapes may go without.
        if (shape == "label" && out.text.empty())
            continue;
        if (region) {
            // The region must end within the grid: with x at kGridMax - 30, a width of 100 becomes
            // 30. With x at kGridMax nothing is left, and the region is dropped below.
            out.width = std::min(std::clamp<std::int64_t>(annotation.width, 0, kGridMax), kGridMax - out.x);
            out.height = std::min(std::clamp<std::int64_t>(annotation.height, 0, kGridMax), kGridMax - out.y);
            if (out.width == 0 || out.height == 0)
                continue;
        }
        kept.push_back(std::move(out));
    }
    return kept;
}

// Looks at the text alone and does not touch the disk, so links are not resolved and the file need
// not exist.
bool safeRelativePath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxPathBytes || path.find('\0') != std::string_view::npos)
        return false;
    // Backslashes count as separators, so "a\..\b" is refused just like "a/../b".
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // A colon in second place covers drive paths, both "C:/x" and "C:x".
    if (slashed.front() == '/' || (slashed.size() >= 2 && slashed[1] == ':'))
        return false;
    std::size_t start = 0;
    // Uses <= so that the part after the last slash is checked. In "a/..", the second round
    // compares the two characters from 2 to 4 and refuses. Only a whole part equal to ".." counts,
    // so "..a" passes.
    while (start <= slashed.size()) {
        std::size_t end = slashed.find('/', start);
        if (end == std::string::npos)
            end = slashed.size();
        if (std::string_view(slashed).substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace nubo::tutoring
