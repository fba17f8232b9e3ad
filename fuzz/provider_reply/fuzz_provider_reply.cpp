// Feeds arbitrary bytes to the reader of the provider's answers as the body of a 200 answer. Beyond
// not crashing: every output item kept for the transcript must be one whole JSON value, since the
// next step sends it back inside its own body.
#include "repositories/tutor/gpt/response.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> transcript;
    nubo::tutor::Usage usage;
    (void)nubo::tutor::gpt::readAnswer(body, transcript, usage);
    for (const std::string &item : transcript) {
        if (!nlohmann::json::accept(item))
            std::abort();
    }
    if (auto response = nubo::tutor::gpt::decodeResponse(body)) {
        for (const std::string &item : response->output) {
            if (!nlohmann::json::accept(item))
                std::abort();
        }
    }
    return 0;
}
