#pragma once

#include <nubo/wire/Records.h>

#include <QCoro/QCoroTask>

namespace nubo {

// Runs one project lookup ("list_files", "read_file", "search_code") that the tutor asked for.
// The editor bridge implements it; the turn loop calls it for every lookup of a round at once.
class LookupRunner
{
public:
    virtual ~LookupRunner() = default;

    // Never fails: a problem (no editor, a timeout, a refused path) comes back as a result with
    // `isError` true and the request's id. Must accept a new call before earlier ones finished.
    virtual QCoro::Task<wire::ToolResult> runLookup(wire::ToolRequest request) = 0;
};

} // namespace nubo
