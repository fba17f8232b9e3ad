#pragma once
// The turn loop's project lookups, run through the editor bridge with the caller's timeout.

#include "EditorBridge.h"
#include "LookupRunner.h"

#include <chrono>

namespace nubo {

class BridgeLookups : public LookupRunner
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout { 10000 };

    explicit BridgeLookups(EditorBridge &bridge, std::chrono::milliseconds timeout = kDefaultTimeout)
        : m_bridge(bridge)
        , m_timeout(timeout)
    { }

    QCoro::Task<wire::ToolResult> runLookup(wire::ToolRequest request) override
    {
        return m_bridge.runTool(std::move(request), m_timeout);
    }

private:
    EditorBridge &m_bridge;
    std::chrono::milliseconds m_timeout;
};

} // namespace nubo
