#pragma once
// What the picture self-tests share at the program's entry: finding their switch, and running with
// nothing printed at all, not even a platform's or a library's own warnings.

namespace SelfTestRun {

// Whether one whole argument (the program's name aside) equals `name`, case and all.
bool requested(int argc, char **argv, const char *name);

// Drops every Qt message and points standard output and standard error at /dev/null.
void silenceProcess();

// The headless platform with software rendering, whatever display the session has.
void useOffscreenPlatform();

} // namespace SelfTestRun
