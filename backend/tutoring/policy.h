#pragma once
// What the tutor may do to the learner's editor and screen: only the action kinds the learner's
// level allows, only on text the tutor has actually seen, and only marks that fit the screen grid.
// Pure functions over their inputs.

#include "session/session.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::tutoring {

// Workspace-relative path -> file text with LF line ends, as the tutor saw it this turn.
using SeenFiles = std::map<std::string, std::string, std::less<>>;

inline constexpr std::size_t kMaxActions = 5;
inline constexpr std::size_t kMaxActionMessage = 500; // code points
inline constexpr std::size_t kMaxAnnotations = 6;
inline constexpr std::size_t kMaxAnnotationText = 80; // code points
inline constexpr std::int64_t kGridMax = 1000;
inline constexpr std::size_t kMaxPathBytes = 1024;

// The kept actions in the order proposed; `activePath` is empty without editor context.
std::vector<session::EditorAction> sanitizeActions(std::string_view level, const SeenFiles &seen,
    std::string_view activePath, const std::vector<session::EditorAction> &proposed);

// The kept annotations in the order proposed; none without a screenshot.
std::vector<session::ScreenAnnotation> sanitizeAnnotations(
    bool hasScreenshot, const std::vector<session::ScreenAnnotation> &proposed);

// A path that stays inside the workspace: 1 to 1,024 bytes, no NUL, not absolute (after reading
// backslashes as slashes), no drive letter, no ".." piece.
bool safeRelativePath(std::string_view path);

} // namespace nubo::tutoring
