// A Qt test program whose one test passes; with QT_TEST_MAIN_FAULT_AT_EXIT set, a static object
// then fails in its destructor at exit, as a thread left behind or a plugin's unload would.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct FailsAtExit
{
    ~FailsAtExit()
    {
        if (std::getenv("QT_TEST_MAIN_FAULT_AT_EXIT"))
            std::abort();
    }
} failsAtExit;

TEST(ExitFault, Passes)
{
    SUCCEED();
}

} // namespace
