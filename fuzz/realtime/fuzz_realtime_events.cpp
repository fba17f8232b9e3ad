/*
 * Parses arbitrary bytes as a realtime message and aborts when the resulting event breaks a
 * promise to its users: a function call event holds at least one call, and a user transcript is
 * trimmed and not empty.
 */
#include <NuboCore/RealtimeProtocol.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto event = RealtimeProtocol::parse(message);
    if (const auto *calls = std::get_if<RealtimeProtocol::FunctionCalls>(&event)) {
        if (calls->calls.empty())
            std::abort();
    }
    if (const auto *user = std::get_if<RealtimeProtocol::UserTranscript>(&event)) {
        if (user->text.isEmpty() || user->text != user->text.trimmed())
            std::abort();
    }
    return 0;
}
