// A monotonic clock that stands still until the thread that froze it waits, so
// that seconds of timers, debounces and expiry pass in microseconds and every
// run sees the same times.
//
// It replaces clock_gettime() for the monotonic clocks of the freezing thread:
// Qt's timers, QElapsedTimer, QDeadlineTimer and std::chrono::steady_clock all
// read them. Other threads (QtTest's watchdog among them) and the wall clock
// (CLOCK_REALTIME, which libFuzzer times itself with) keep the real time.
//
// On the frozen thread a wait passes at once and moves the clock on by its
// length: a sleep (QTest::qWait sleeps in slices of 10 ms), and a poll with a
// timeout that no descriptor answers at once (an event loop waiting for its next
// timer, as in QSignalSpy::wait). So QTest::qWait, QTRY_COMPARE and
// QSignalSpy::wait run on this clock unchanged. A poll without a timeout still
// blocks, and data that another thread or process would send later is waited
// for only as long as the real share of the wait: the clock suits code that
// runs on one thread. No time passes while events are handled, so a descriptor
// that stays ready keeps QCoreApplication::processEvents(flags, maxTime) going.
// The frozen thread's CPU time (CLOCK_THREAD_CPUTIME_ID) stands still as well.
#pragma once

#include <cstdint>

namespace VirtualClock {

// Starts from the real monotonic time; until then the clock passes through.
void freeze();
void advance(std::int64_t msecs);
// How much of each wait on the frozen thread also passes in real time, in
// thousandths (none by default). Tests that talk TCP on loopback need some for
// the kernel's own timers, such as the delayed acknowledgement that holds back
// a small message.
void setRealShare(int thousandths);

} // namespace VirtualClock
