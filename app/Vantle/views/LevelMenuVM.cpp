/*
 * Builds the texts of a level picker as one snapshot and writes the picked level back. refresh()
 * fills a new Snapshot from the state's language and level and swaps it in if anything differs;
 * choose() maps a row to a level through the same list that produced the rows, so row numbers and
 * levels agree.
 */
#include "views/LevelMenuVM.h"

#include "text/Strings.h"

namespace vantle {

namespace {

// Returns a reference into `texts`, so the result lives no longer than that table. A value outside
// the enumerators falls back to the beginner text, as in levelHelp().
const QString &levelName(const Strings &texts, nubo::wire::LearnerLevel level)
{
    switch (level) {
    case nubo::wire::LearnerLevel::Beginner:
        return texts.levelBeginner;
    case nubo::wire::LearnerLevel::Intermediate:
        return texts.levelIntermediate;
    case nubo::wire::LearnerLevel::Advanced:
        return texts.levelAdvanced;
    }
    return texts.levelBeginner;
}

const QString &levelHelp(const Strings &texts, nubo::wire::LearnerLevel level)
{
    switch (level) {
    case nubo::wire::LearnerLevel::Beginner:
        return texts.levelBeginnerHelp;
    case nubo::wire::LearnerLevel::Intermediate:
        return texts.levelIntermediateHelp;
    case nubo::wire::LearnerLevel::Advanced:
        return texts.levelAdvancedHelp;
    }
    return texts.levelBeginnerHelp;
}

} // namespace

LevelMenuVM::LevelMenuVM(QObject *parent)
    : ViewModel(parent)
{ }

bool LevelMenuVM::refresh(AppStateFacade &state)
{
    const Strings &texts = Strings::forLanguage(state.language());
    const nubo::wire::LearnerLevel current = state.level();
    Snapshot next;
    next.name = levelName(texts, current);
    next.help = levelHelp(texts, current);
    next.accessibleName = texts.levelAccessibility(next.name);
    // The picker's title is the same phrase with an empty level name.
    next.title = texts.levelAccessibility(QString());
    const auto levels = nubo::wire::allLearnerLevels();
    // Row i stands for levels[i], the mapping choose() relies on. If the current level is not in
    // the list, checkedRow keeps its -1 and no row is checked.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        next.rows << levelName(texts, levels[i]);
        if (levels[i] == current)
            next.checkedRow = static_cast<int>(i);
    }
    // Compares every field, so a change of language alone also counts, even though the level and
    // checkedRow stay the same.
    if (next == m_snapshot)
        return false;
    m_snapshot = std::move(next);
    return true;
}

void LevelMenuVM::choose(int row)
{
    const auto levels = nubo::wire::allLearnerLevels();
    // The negative test has to come before the cast: -1 as std::size_t would be a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= levels.size())
        return;
    if (AppStateFacade *state = live())
        state->setLevel(levels[static_cast<std::size_t>(row)]);
}

} // namespace vantle
