// A monotonic clock that stands still until the harness moves it on, so that
// seconds of timers, debounces and expiry pass in microseconds and every run
// of an input sees the same times.
//
// It replaces clock_gettime() for the monotonic clocks of the whole process:
// Qt's timers and QElapsedTimer and std::chrono::steady_clock all read them.
// The wall clock (CLOCK_REALTIME), which libFuzzer times itself with, is left alone.
#pragma once

#include <cstdint>

namespace VirtualClock {

// Starts from the real monotonic time; until then the clock passes through.
void freeze();
void advance(std::int64_t msecs);

} // namespace VirtualClock
