/*
 * Maps learner levels to their lowercase wire text and back. The kLevels table drives both the
 * public listing and the reverse lookup, so a level missing from it could be written as text but
 * never read back.
 */
#include <nubo/wire/Records.h>

#include <array>

namespace nubo::wire {
namespace {
constexpr std::array kLevels{LearnerLevel::Beginner, LearnerLevel::Intermediate, LearnerLevel::Advanced};
}

std::span<const LearnerLevel> allLearnerLevels()
{
    return kLevels;
}

std::string_view toText(LearnerLevel level)
{
    switch (level) {
    case LearnerLevel::Beginner:
        return "beginner";
    case LearnerLevel::Intermediate:
        return "intermediate";
    case LearnerLevel::Advanced:
        return "advanced";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast.
    return "beginner";
}

std::optional<LearnerLevel> learnerLevelFromText(std::string_view text)
{
    for (LearnerLevel level : kLevels) {
        if (toText(level) == text)
            return level;
    }
    return std::nullopt;
}

bool isLearnerLevelText(std::string_view text)
{
    return learnerLevelFromText(text).has_value();
}

} // namespace nubo::wire
