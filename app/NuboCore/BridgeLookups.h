#pragma once
// The turn loop's project lookups, run through the editor bridge with the caller's timeout.

#include "BridgeMessages.h"
#include "EditorBridge.h"
#include "LookupRunner.h"
#include "RequestBounds.h"

#include <QPointer>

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

// Lookups for a turn that may outlive the bridge it was given (the app's bridge goes at shutdown,
// or there was none): without a bridge every lookup is answered at once with kEditorNotConnected.
// A result the backend would refuse for its size comes back as RequestBounds::boundResult says,
// so one large file does not fail the whole turn.
class WeakBridgeLookups : public LookupRunner
{
public:
    explicit WeakBridgeLookups(
        QPointer<EditorBridge> bridge, std::chrono::milliseconds timeout = BridgeLookups::kDefaultTimeout)
        : m_bridge(std::move(bridge))
        , m_timeout(timeout)
    { }

    QCoro::Task<wire::ToolResult> runLookup(wire::ToolRequest request) override
    {
        QPointer<EditorBridge> bridge = m_bridge;
        if (!bridge) {
            wire::ToolResult unanswered { request.id, std::string(BridgeMessages::kEditorNotConnected),
                true };
            co_return unanswered;
        }
        wire::ToolResult result = co_await bridge->runTool(std::move(request), m_timeout);
        co_return RequestBounds::boundResult(std::move(result));
    }

private:
    QPointer<EditorBridge> m_bridge;
    std::chrono::milliseconds m_timeout;
};

} // namespace nubo
