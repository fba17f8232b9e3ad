// Every reader of what an editor window sends after the handshake, on arbitrary text.
#include <NuboCore/BridgeMessages.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace BM = nubo::BridgeMessages;

// Runs the path check on the raw text, then, if it parses as an object, hands that one message to
// every reader in turn, whatever its type.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)BM::isProjectRelative(text);
    auto message = BM::parseObject(text);
    if (!message)
        return 0;
    (void)BM::typeOf(*message);
    (void)BM::focusGained(*message);
    (void)BM::workspaceReport(*message);
    (void)BM::requestId(*message);
    (void)BM::readToolReply("id", *message);
    (void)BM::readEditReply(*message);
    (void)BM::readOpenReply(*message);
    auto reply = BM::readContextReply(*message);
    // The path comes from the input and goes back out inside an action, so the message writers
    // meet arbitrary paths too.
    if (reply.context) {
        nubo::wire::EditorAction action { "open_file", reply.context->filePath, { 1, 1 }, "", std::nullopt,
            std::nullopt };
        (void)BM::withAction("open_file", action);
        (void)BM::applyActions({ action });
    }
    (void)BM::serialize(*message);
    return 0;
}
