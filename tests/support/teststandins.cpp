// Every test program puts the outside-program stand-ins first on PATH as it
// starts, before its first line runs: a test started by hand, without the
// environment ctest gives it, must never reach the machine's own reboot,
// killall or date -s.

#include <cstdlib>
#include <string>

namespace {

struct StandInsFirst
{
    StandInsFirst()
    {
        const std::string standins = CORVANE_TEST_STANDINS;
        const char* path = std::getenv("PATH");
        const std::string current = path ? path : "";
        if (current == standins || current.rfind(standins + ":", 0) == 0)
            return;
        setenv("PATH", (current.empty() ? standins : standins + ":" + current).c_str(), 1);
    }
};

const StandInsFirst standInsFirst;

} // namespace
