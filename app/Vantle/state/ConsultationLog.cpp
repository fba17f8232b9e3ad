/*
 * Builds the text entry that sums up a consultation: line() gathers the action kinds from the
 * turn, takes the flags and file lists from the facts, and passes each list through list() for
 * quoting.
 */
#include "state/ConsultationLog.h"

#include <nlohmann/json.hpp>

namespace vantle::ConsultationLog {

namespace {

const char *flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::string list(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        // Bytes that are not UTF-8 become U+FFFD rather than failing the line.
        out += nlohmann::json(items[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return out + "]";
}

QString line(const nubo::wire::Turn &turn, const Facts &facts)
{
    std::vector<std::string> kinds;
    kinds.reserve(turn.actions.size());
    for (const auto &action : turn.actions)
        kinds.push_back(action.kind);
    std::string out;
    out += "editor=";
    out += flag(facts.editorContext);
    out += " project=";
    out += flag(facts.projectAccess);
    out += " screen=";
    out += flag(facts.screenshot);
    out += " actions=" + list(kinds);
    out += " drawings=" + std::to_string(turn.annotations.size());
    out += " opened=" + list(facts.opened);
    out += " not_found=" + list(facts.notFound);
    // Last because the notes go in raw: they may hold spaces, line breaks or text like "opened=",
    // and a field after them could not be told apart.
    out += " notes=" + turn.notes;
    return QString::fromStdString(out);
}

} // namespace vantle::ConsultationLog
