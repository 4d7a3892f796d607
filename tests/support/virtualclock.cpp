#include "virtualclock.h"

#include <atomic>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace {

template<typename Function>
Function realFunction(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using ClockGetTime = int (*)(clockid_t, struct timespec *);
using NanoSleep = int (*)(const struct timespec *, struct timespec *);
using ClockNanoSleep = int (*)(clockid_t, int, const struct timespec *, struct timespec *);
using Poll = int (*)(struct pollfd *, nfds_t, int);
using PPoll = int (*)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);

ClockGetTime realClockGetTime()
{
    static const auto real = realFunction<ClockGetTime>("clock_gettime");
    return real;
}

// Read by every thread's clock calls; written once, after frozenThread.
std::atomic<bool> frozen {false};
pthread_t frozenThread;
std::int64_t nowNsecs = 0;
std::int64_t frozenThreadCpuNsecs = 0;
int realPermille = 0;

bool onFrozenThread()
{
    return frozen.load(std::memory_order_acquire) && pthread_equal(pthread_self(), frozenThread);
}

bool isMonotonic(clockid_t clock)
{
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_MONOTONIC_RAW ||
        clock == CLOCK_BOOTTIME;
}

std::int64_t nsecsOf(const struct timespec &time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool isValid(const struct timespec *time)
{
    return time && time->tv_sec >= 0 && time->tv_nsec >= 0 && time->tv_nsec < 1000000000;
}

struct timespec timespecOf(std::int64_t nsecs)
{
    return {time_t(nsecs / 1000000000), long(nsecs % 1000000000)};
}

void advanceNsecs(std::int64_t nsecs)
{
    if (nsecs > 0)
        nowNsecs += nsecs;
}

// The real time that a wait of that length takes on the frozen thread.
std::int64_t realShareOf(std::int64_t nsecs)
{
    return nsecs > 0 ? nsecs / 1000 * realPermille : 0;
}

// A sleep on the frozen thread passes on the clock, and its share in real time.
void virtualSleep(std::int64_t nsecs)
{
    static const auto real = realFunction<NanoSleep>("nanosleep");
    if (const std::int64_t realNsecs = realShareOf(nsecs)) {
        const struct timespec request = timespecOf(realNsecs);
        real(&request, nullptr);
    }
    advanceNsecs(nsecs);
}

// A poll on the frozen thread: what is ready within its share of real time is
// answered; otherwise its timeout passes on the clock.
template<typename RealCall>
int virtualPoll(std::int64_t timeoutNsecs, RealCall pollFor)
{
    const int ready = pollFor(realShareOf(timeoutNsecs));
    if (ready == 0)
        advanceNsecs(timeoutNsecs);
    return ready;
}

} // namespace

void VirtualClock::freeze()
{
    if (frozen.load(std::memory_order_acquire))
        return;
    struct timespec real = {};
    realClockGetTime()(CLOCK_MONOTONIC, &real);
    nowNsecs = nsecsOf(real);
    struct timespec cpu = {};
    realClockGetTime()(CLOCK_THREAD_CPUTIME_ID, &cpu);
    frozenThreadCpuNsecs = nsecsOf(cpu);
    frozenThread = pthread_self();
    frozen.store(true, std::memory_order_release);
}

void VirtualClock::advance(std::int64_t msecs)
{
    advanceNsecs(msecs * 1000000);
}

void VirtualClock::setRealShare(int thousandths)
{
    realPermille = thousandths;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *time)
{
    if (clock == CLOCK_THREAD_CPUTIME_ID && onFrozenThread()) {
        // No time passes while events are handled: the thread's own time stands too,
        // so that code weighing its CPU time against the clock sees no work.
        *time = timespecOf(frozenThreadCpuNsecs);
        return 0;
    }
    if (!isMonotonic(clock) || !onFrozenThread())
        return realClockGetTime()(clock, time);
    time->tv_sec = time_t(nowNsecs / 1000000000);
    time->tv_nsec = long(nowNsecs % 1000000000);
    return 0;
}

extern "C" int nanosleep(const struct timespec *request, struct timespec *remaining)
{
    static const auto real = realFunction<NanoSleep>("nanosleep");
    if (!onFrozenThread() || !isValid(request))
        return real(request, remaining);
    virtualSleep(nsecsOf(*request));
    if (remaining)
        *remaining = {};
    return 0;
}

extern "C" int clock_nanosleep(
    clockid_t clock, int flags, const struct timespec *request, struct timespec *remaining)
{
    static const auto real = realFunction<ClockNanoSleep>("clock_nanosleep");
    const bool absolute = flags & TIMER_ABSTIME;
    // A wall clock deadline cannot be met on the virtual clock; a length of time can.
    if (!onFrozenThread() || !isValid(request) || (absolute && !isMonotonic(clock)))
        return real(clock, flags, request, remaining);
    virtualSleep(absolute ? nsecsOf(*request) - nowNsecs : nsecsOf(*request));
    if (remaining && !absolute)
        *remaining = {};
    return 0;
}

extern "C" int poll(struct pollfd *fds, nfds_t count, int timeoutMsecs)
{
    static const auto real = realFunction<Poll>("poll");
    if (!onFrozenThread() || timeoutMsecs <= 0)
        return real(fds, count, timeoutMsecs);
    return virtualPoll(std::int64_t(timeoutMsecs) * 1000000,
        [&](std::int64_t realNsecs) { return real(fds, count, int((realNsecs + 999999) / 1000000)); });
}

extern "C" int ppoll(
    struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *signals)
{
    static const auto real = realFunction<PPoll>("ppoll");
    if (!onFrozenThread() || !isValid(timeout) || nsecsOf(*timeout) == 0)
        return real(fds, count, timeout, signals);
    return virtualPoll(nsecsOf(*timeout), [&](std::int64_t realNsecs) {
        const struct timespec realTimeout = timespecOf(realNsecs);
        return real(fds, count, &realTimeout, signals);
    });
}
