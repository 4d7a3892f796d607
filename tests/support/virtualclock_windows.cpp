// On Windows there is no virtual clock: Qt's DLLs read the time and wait through the
// Windows API, which nothing in a test executable can replace the way an executable's
// own clock_gettime() and poll() take the place of the C library's on Linux. The suites
// that run on the clock are built there but not run (radar_add_test); one started by
// hand stops at once rather than running on the real time.
#include "virtualclock.h"

#include <QtGlobal>

namespace {

[[noreturn]] void unavailable()
{
    qFatal("The virtual clock does not exist on Windows; this suite runs on Linux only");
}

} // namespace

void VirtualClock::freeze()
{
    unavailable();
}

void VirtualClock::advance(std::int64_t)
{
    unavailable();
}

void VirtualClock::setRealShare(int)
{
    unavailable();
}
