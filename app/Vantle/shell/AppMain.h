#pragma once
// The normal start of the app once no self-test was asked for: signals caught from the first
// moment, the process closed to inspection, the application object, one instance per user, then
// the delegate until the app ends.

namespace AppMain {

// Gives the process's exit status.
int run(int &argc, char **argv);

} // namespace AppMain
