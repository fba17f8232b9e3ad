/*
 * Round-trips arbitrary bytes through decodeAll in lenient mode, on the App side, where equality
 * is checked too.
 */
#include "DecodeAll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::decodeAll(std::string_view(reinterpret_cast<const char *>(data), size), nubo::wire::Mode::Lenient,
                       nubo::wire::Side::App);
    return 0;
}
