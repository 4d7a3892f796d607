#include "virtualclock.h"

#include <dlfcn.h>
#include <time.h>

namespace {

using ClockGetTime = int (*)(clockid_t, struct timespec *);

ClockGetTime realClockGetTime()
{
    static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

bool frozen = false;
std::int64_t nowNsecs = 0;

bool isMonotonic(clockid_t clock)
{
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_MONOTONIC_RAW ||
        clock == CLOCK_BOOTTIME;
}

} // namespace

void VirtualClock::freeze()
{
    if (frozen)
        return;
    struct timespec real = {};
    realClockGetTime()(CLOCK_MONOTONIC, &real);
    nowNsecs = std::int64_t(real.tv_sec) * 1000000000 + real.tv_nsec;
    frozen = true;
}

void VirtualClock::advance(std::int64_t msecs)
{
    if (msecs > 0)
        nowNsecs += msecs * 1000000;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *time)
{
    if (!frozen || !isMonotonic(clock))
        return realClockGetTime()(clock, time);
    time->tv_sec = time_t(nowNsecs / 1000000000);
    time->tv_nsec = long(nowNsecs % 1000000000);
    return 0;
}
