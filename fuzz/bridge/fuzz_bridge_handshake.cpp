// The upgrade gate and the handshake messages on arbitrary bytes.
#include <NuboCore/BridgeMessages.h>
#include <NuboCore/Handshake.h>
#include <NuboCore/UpgradeGate.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace BM = nubo::BridgeMessages;

// Gives the same bytes to the upgrade gate and then, if they parse as an object, to the readers of
// the hello and auth messages.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string token(64, 'a');
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    (void)nubo::UpgradeGate::inspect(bytes);
    auto message = BM::parseObject(bytes);
    if (!message)
        return 0;
    if (auto nonce = BM::helloNonce(*message))
        (void)nubo::Handshake::serverProof(token, *nonce);
    // The proof is compared with one for a fixed nonce, and the workspace is read whether or not
    // they match.
    if (auto proof = BM::authProof(*message)) {
        (void)nubo::Handshake::proofsMatch(*proof, nubo::Handshake::clientProof(token, std::string(64, 'b')));
        (void)BM::authWorkspace(*message);
    }
    return 0;
}
