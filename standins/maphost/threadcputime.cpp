/*
 * Returns the kernel and user time of the calling thread in nanoseconds, so two readings compare
 * only within one thread.
 */
#include "threadcputime.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <time.h>
#endif

qint64 threadCpuNanoseconds()
{
#ifdef Q_OS_WIN
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0;
    // FILETIME holds two 32-bit halves: high 1 and low 0 make 4294967296 ticks, about 429 seconds.
    const auto ticks = [](const FILETIME &time) {
        return qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100; // in units of 100 ns
#else
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}
