#include "views/orb/OrbClock.h"

#include <chrono>

namespace vantle {
namespace {
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kEpoch2001 = 978307200.0;
} // namespace

double orbTimeNow()
{
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceUnix).count() - kEpoch2001;
}

} // namespace vantle
