#include "virtualclock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <time.h>
#include <unistd.h>

// The clock the plug-in's suites wait on: Qt's waits pass on it exactly and at once.
class VirtualClockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void qWaitPassesExactly();
    void eventLoopJumpsToTheNextTimer_data();
    void eventLoopJumpsToTheNextTimer();
    void timersFireInTheirOrder();
    void tryCompareWaitsOnTheClock();
    void advanceMovesTheClock();
    void otherThreadsKeepTheRealTime();
    void threadCpuTimeStandsOnTheFrozenThread();
    void realShareLetsOutsideEventsArrive();
};

void VirtualClockTest::initTestCase()
{
    VirtualClock::freeze();
}

void VirtualClockTest::qWaitPassesExactly()
{
    // Ten minutes would run into CTest's timeout on the real clock.
    constexpr qint64 wait = 10 * 60 * 1000;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto steadyStart = std::chrono::steady_clock::now();
    QTest::qWait(int(wait));
    QCOMPARE(elapsed.elapsed(), wait);
    QCOMPARE(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steadyStart)
            .count(),
        wait);
}

void VirtualClockTest::eventLoopJumpsToTheNextTimer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("interval");

    QTest::newRow("precise") << int(Qt::PreciseTimer) << 250;
    QTest::newRow("coarse, long") << int(Qt::CoarseTimer) << 4000;
    QTest::newRow("very coarse") << int(Qt::VeryCoarseTimer) << 3000;
}

void VirtualClockTest::eventLoopJumpsToTheNextTimer()
{
    QFETCH(int, type);
    QFETCH(int, interval);

    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::TimerType(type));
    QSignalSpy spy(&timer, &QTimer::timeout);
    QElapsedTimer elapsed;
    elapsed.start();
    timer.start(interval);
    QVERIFY(spy.wait(60000));
    // Qt waits whole milliseconds, rounded up; coarse timers may fire up to 5 % early, and the
    // very coarse ones on whole seconds.
    const qint64 slack = type == Qt::PreciseTimer ? 1 : type == Qt::CoarseTimer ? interval / 20 : 1000;
    QVERIFY2(qAbs(elapsed.elapsed() - interval) <= slack, qPrintable(QString::number(elapsed.elapsed())));
}

void VirtualClockTest::timersFireInTheirOrder()
{
    QElapsedTimer elapsed;
    elapsed.start();
    QList<qint64> firedAt;
    QTimer repeating;
    repeating.setTimerType(Qt::PreciseTimer);
    connect(&repeating, &QTimer::timeout, this, [&] { firedAt.append(elapsed.elapsed()); });
    repeating.start(300);
    QTimer::singleShot(450, Qt::PreciseTimer, this, [&] { firedAt.append(-elapsed.elapsed()); });

    // Events are handled between the 10 ms sleeps of the wait.
    QTest::qWait(1000);
    QCOMPARE(firedAt, QList<qint64>({300, -450, 600, 900}));
}

void VirtualClockTest::tryCompareWaitsOnTheClock()
{
    bool fired = false;
    QTimer::singleShot(30000, this, [&] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    QTRY_VERIFY_WITH_TIMEOUT(fired, 40000);
    QVERIFY(elapsed.elapsed() >= 30000 * 95 / 100);
    QVERIFY(elapsed.elapsed() < 31000);
}

void VirtualClockTest::advanceMovesTheClock()
{
    QElapsedTimer elapsed;
    elapsed.start();
    VirtualClock::advance(1234);
    VirtualClock::advance(-5);
    QCOMPARE(elapsed.elapsed(), qint64(1234));

    // A timer that fell due meanwhile fires on the next pass over the events.
    bool fired = false;
    QTimer::singleShot(100, Qt::PreciseTimer, this, [&] { fired = true; });
    QCoreApplication::processEvents();
    QVERIFY(!fired);
    VirtualClock::advance(100);
    QCoreApplication::processEvents();
    QVERIFY(fired);
}

void VirtualClockTest::otherThreadsKeepTheRealTime()
{
    using std::chrono::steady_clock;
    VirtualClock::advance(3600 * 1000);
    const steady_clock::time_point here = steady_clock::now();
    steady_clock::time_point there;
    std::thread([&] {
        // Sleeps last for real off the frozen thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        there = steady_clock::now();
    }).join();
    // The virtual clock started from the real time and has since gone more than an hour ahead.
    QVERIFY(here - there > std::chrono::hours(1));
}

namespace {

std::int64_t threadCpuNsecs()
{
    struct timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Work that takes the calling thread's CPU for a few milliseconds of the wall clock,
// which the virtual clock leaves alone.
void spin()
{
    const auto start = std::chrono::system_clock::now();
    volatile std::uint64_t sum = 0;
    while (std::chrono::system_clock::now() - start < std::chrono::milliseconds(5))
        sum = sum + 1;
}

} // namespace

void VirtualClockTest::threadCpuTimeStandsOnTheFrozenThread()
{
    const std::int64_t before = threadCpuNsecs();
    spin();
    QCOMPARE(threadCpuNsecs(), before);

    std::int64_t otherBefore = 0;
    std::int64_t otherAfter = 0;
    std::thread([&] {
        otherBefore = threadCpuNsecs();
        spin();
        otherAfter = threadCpuNsecs();
    }).join();
    QVERIFY(otherAfter > otherBefore);
}

void VirtualClockTest::realShareLetsOutsideEventsArrive()
{
    // What another thread does after some real time is seen within a wait's real share.
    VirtualClock::setRealShare(100);
    const auto afterRealTime = [](const std::function<void()> &act) {
        return std::thread([act] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            act();
        });
    };

    // Through the sleeps of QTest::qWait.
    std::atomic<bool> done {false};
    std::thread setter = afterRealTime([&done] { done = true; });
    QTest::qWait(1000);
    setter.join();
    QVERIFY(done);

    // Through the poll of an event loop.
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    QSocketNotifier readable(pipeEnds[0], QSocketNotifier::Read);
    QSignalSpy activated(&readable, &QSocketNotifier::activated);
    // Read at once: a descriptor that stays ready would keep the event loop busy while no time passes.
    connect(&readable, &QSocketNotifier::activated, this, [&] {
        char byte;
        QCOMPARE(read(pipeEnds[0], &byte, 1), ssize_t(1));
    });
    std::thread writer = afterRealTime([&pipeEnds] { (void)!write(pipeEnds[1], "x", 1); });
    const bool arrived = activated.wait(1000);
    writer.join();
    VirtualClock::setRealShare(0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    QVERIFY(arrived);
}

QTEST_GUILESS_MAIN(VirtualClockTest)
#include "tst_virtualclock.moc"
