#pragma once
// Decodes the input as every record that crosses a process boundary. A record that reads must
// write back, and what it writes must read again to an equal value.

#include <nubo/wire/Json.h>
#include <nubo/wire/Records.h>

#include <cstdlib>

namespace fuzzing {

template<class T>
void roundTrip(std::string_view bytes, nubo::wire::Mode mode, nubo::wire::Side side)
{
    auto first = nubo::wire::decode<T>(bytes, mode);
    if (!first.ok()) {
        (void)first.error().message();
        return;
    }
    auto written = nubo::wire::encode(first.value(), side);
    if (!written.ok())
        std::abort(); // a decoded text is always valid UTF-8
    auto again = nubo::wire::decode<T>(written.value(), mode);
    if (!again.ok())
        std::abort();
    if constexpr (requires { first.value() == again.value(); }) {
        if (side == nubo::wire::Side::App && !(first.value() == again.value()))
            std::abort();
    }
}

inline void decodeAll(std::string_view bytes, nubo::wire::Mode mode, nubo::wire::Side side)
{
    using namespace nubo::wire;
    roundTrip<Session>(bytes, mode, side);
    roundTrip<EditorContext>(bytes, mode, side);
    roundTrip<Turn>(bytes, mode, side);
    roundTrip<RealtimeCredentials>(bytes, mode, side);
    roundTrip<APIErrorBody>(bytes, mode, side);
    roundTrip<CreateSessionRequest>(bytes, mode, side);
    roundTrip<CreateTurnRequest>(bytes, mode, side);
    roundTrip<SubmitToolResultsRequest>(bytes, mode, side);
    roundTrip<std::vector<EditorAction>>(bytes, mode, side);
    roundTrip<ToolRequest>(bytes, mode, side);
}

} // namespace fuzzing
