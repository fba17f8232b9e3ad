#pragma once
// What the app does to its own process before it reads any secret: no core dump and no debugger of
// the same user sees the provider key or the device token in its memory, and the desktop's low
// default limit of descriptors does not let another local program starve it.

#include <sys/resource.h>

namespace ProcessHardening {

inline constexpr rlim_t kMaxDescriptors = 65536;

// Both steps below; once, at the start of the process.
void apply();

// Makes the process non-dumpable. Children that exec another program become dumpable again, so
// the backend stays inspectable by the app. False when the kernel refused.
bool forbidInspection();

// Raises the soft descriptor limit to the hard one, at most kMaxDescriptors; never lowers it.
// False when the limit could not be read or set.
bool raiseDescriptorLimit();

} // namespace ProcessHardening
