/*
 * Tests time and random numbers with inputs that are fully under control. The timer tests replace
 * the real clock with fakeClock, which returns s_now; advance() moves s_now and then ticks, and
 * only at the tick does virtual time follow. The timer's state is static and shared by the
 * process, so the fixture resets it before each test and takes the fake source out afterwards. The
 * frame counter is fed invented time stamps, and both generators are compared with known first
 * values after seeding.
 */
#include "support/CCaptureLogger.h"
#include "quarn/core/CFPSCounter.h"
#include "quarn/core/CTimer.h"
#include "quarn/core/Randomizer.h"
#include "quarn/core/Timer.h"
#include "quarn/core/crand.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quarn;

namespace {

u32 s_now = 0;
u32 fakeClock() { return s_now; }

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::Timer::setRealTimeSource(fakeClock);
        s_now = 50000;
        // Speed and stop count outlive a test; one test below ends at a speed of 1e30. Both are
        // reset here before the clock is set to 0.
        os::Timer::VirtualTimerSpeed = 1.0f;
        os::Timer::VirtualTimerStopCounter = 0;
        os::Timer::initTimer();
        os::Timer::setTime(0);
    }
    void TearDown() override { os::Timer::setRealTimeSource(nullptr); }

    static void advance(u32 ms) {
        s_now += ms;
        os::Timer::tick();
    }
};

TEST_F(TimerTest, VirtualTimeMovesOnlyAtTicksAndWithTheSpeed) {
    s_now += 100;
    EXPECT_EQ(0u, os::Timer::getTime()); // not ticked yet
    os::Timer::tick();
    EXPECT_EQ(100u, os::Timer::getTime());

    os::Timer::setSpeed(2.0f);
    advance(100);
    // 100 from before, plus 100 real ms at double speed.
    EXPECT_EQ(300u, os::Timer::getTime());

    // A negative speed is taken as 0, which freezes virtual time. The 500 ms that pass meanwhile
    // are not made up later: the clock goes on from 300 to 310.
    os::Timer::setSpeed(-1.0f);
    EXPECT_EQ(0.0f, os::Timer::getSpeed());
    advance(500);
    EXPECT_EQ(300u, os::Timer::getTime());
    os::Timer::setSpeed(1.0f);
    advance(10);
    EXPECT_EQ(310u, os::Timer::getTime());

    CTimer timer;
    // CTimer shows the same static clock, so its tick() also moves the shared tick count.
    EXPECT_EQ(310u, timer.getTime());
    EXPECT_EQ(s_now, timer.getRealTime());
    const u32 ticks = os::Timer::TickCount;
    timer.tick();
    EXPECT_EQ(ticks + 1, os::Timer::TickCount);
}

TEST_F(TimerTest, SpeedsThatAreNotNumbersAreRefusedAndHugeProductsSaturate) {
    // A speed other than the default makes it visible that a refused value leaves the old one in
    // place. Negative infinity is refused too, not taken as 0 like other negative speeds.
    os::Timer::setSpeed(2.0f);
    for (f32 bad : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                    -std::numeric_limits<f32>::infinity()}) {
        CCaptureLogger log;
        os::Timer::setSpeed(bad);
        EXPECT_EQ(2.0f, os::Timer::getSpeed()) << bad;
        EXPECT_TRUE(log.contains("not a finite number", ELL_WARNING)) << bad;
    }
    {
        CCaptureLogger log;
        os::Timer::setSpeed(-1.0f);
        EXPECT_TRUE(log.contains("Negative timer speed", ELL_WARNING));
    }

    // 100 ms at 1e30 is far beyond 32 bits of milliseconds: the clock stops
    // at the largest time instead of wrapping round to an earlier one.
    os::Timer::setSpeed(1e30f);
    advance(100);
    EXPECT_EQ(0xFFFFFFFFu, os::Timer::getTime());
}

// From any start, a huge speed never takes the clock backwards, at a tick or
// when the speed changes.
TEST_F(TimerTest, HugeSpeedNeverRunsTheClockBackwards) {
    // The starts range from the bottom of the 32-bit range to 15 ms below its top. From 1, the
    // first step adds about 1e9 ms; the second would bring the total to about 6e9, beyond
    // 4,294,967,295, so the clock has to stay at the top from there on. That is why the check
    // allows equal times.
    for (u32 start : {1u, 1000u, 0x80000000u, 0xFFFFFFF0u}) {
        os::Timer::setSpeed(1.0f);
        os::Timer::setTime(start);
        os::Timer::setSpeed(1e9f);
        u32 last = os::Timer::getTime();
        for (u32 step : {1u, 5u, 100u, 60000u}) {
            advance(step);
            const u32 now = os::Timer::getTime();
            EXPECT_GE(now, last) << start << " after " << step;
            last = now;
        }
        os::Timer::setSpeed(1e30f);
        advance(1);
        EXPECT_EQ(0xFFFFFFFFu, os::Timer::getTime()) << start;
    }
}

TEST_F(TimerTest, StopsNestAndResumeFromTheFirstStop) {
    advance(100);
    os::Timer::stopTimer();
    advance(50);
    os::Timer::stopTimer();
    EXPECT_TRUE(os::Timer::isStopped());
    advance(50);
    // Two stops need two starts, so the first start only lowers the count.
    os::Timer::startTimer();
    EXPECT_TRUE(os::Timer::isStopped());
    advance(50);
    EXPECT_EQ(100u, os::Timer::getTime());
    // The clock resumes at 100, where the first stop froze it; the 150 ms that passed while it was
    // stopped are lost.
    os::Timer::startTimer();
    EXPECT_FALSE(os::Timer::isStopped());
    EXPECT_EQ(100u, os::Timer::getTime());
    advance(30);
    EXPECT_EQ(130u, os::Timer::getTime());

    // A start without a stop reports stopped, at the last frozen time (the
    // start of the current span), until a stop balances it.
    os::Timer::startTimer();
    EXPECT_TRUE(os::Timer::isStopped());
    advance(30);
    EXPECT_EQ(100u, os::Timer::getTime());
    os::Timer::stopTimer();
    EXPECT_FALSE(os::Timer::isStopped());
}

TEST(FPSCounter, RecomputesOnlyAfterMoreThan1499Ms) {
    video::CFPSCounter counter;
    EXPECT_EQ(60, counter.getFPS());
    // These 89 frames end at 1,424 ms; the one at 1,499 is the 90th and the one at 1,500 the 91st.
    for (u32 i = 1; i <= 89; ++i)
        counter.registerFrame(i * 16, 100, 7, 2, 3);
    counter.registerFrame(1499, 100, 7, 2, 3);
    EXPECT_EQ(60, counter.getFPS()); // unchanged: the window is 1,499 ms
    EXPECT_EQ(0, counter.getPrimitiveAverage());
    counter.registerFrame(1500, 100, 8, 1, 4);
    // 91 x 1000 / 1500 = 60.67, rounded to 61. The primitive average is per second as well: 9100 x
    // 1000 / 1500 = 6066.67, rounded to 6067.
    EXPECT_EQ(61, counter.getFPS()); // 91 frames over 1,500 ms
    EXPECT_EQ(6067, counter.getPrimitiveAverage());
    EXPECT_EQ(9100u, counter.getPrimitiveTotal());
    // These four report the latest frame alone, not a sum or an average over the window.
    EXPECT_EQ(100u, counter.getPrimitive());
    EXPECT_EQ(8u, counter.getDrawCalls());
    EXPECT_EQ(1u, counter.getDrawCalls2D());
    EXPECT_EQ(4u, counter.getTextureBindings());

    // 90 frames over exactly 1,500 ms give 60.
    for (u32 i = 1; i <= 90; ++i)
        counter.registerFrame(1500 + (i * 1500) / 90, 10, 0, 0, 0);
    EXPECT_EQ(60, counter.getFPS());
    EXPECT_EQ(600, counter.getPrimitiveAverage());
}

TEST(Randomizer, FirstValuesFromTheDefaultSeed) {
    // The seed is static, so the fixed values below hold only straight after a reset.
    os::Randomizer::reset();
    EXPECT_EQ(0x0f0f0f0f, os::Randomizer::getSeed());
    EXPECT_EQ(632802407, os::Randomizer::rand());
    EXPECT_EQ(1669591634, os::Randomizer::rand());
    EXPECT_EQ(1237959964, os::Randomizer::rand());
    for (int i = 0; i < 10000; ++i) {
        const s32 r = os::Randomizer::rand();
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 2147483398);
    }
}

TEST(CRand, PortableSequenceInRange) {
    core::csrand(1);
    // The classic portable generator's first values for seed 1.
    EXPECT_EQ(16838, core::crand());
    EXPECT_EQ(5758, core::crand());
    EXPECT_EQ(10113, core::crand());
    for (int i = 0; i < 10000; ++i) {
        const s32 r = core::crand();
        ASSERT_GE(r, 0);
        // The upper bound is itself a permitted value.
        ASSERT_LE(r, core::CRAND_MAX);
    }
    // Leaves the shared sequence at seed 1 for whatever runs next.
    core::csrand(1);
}

} // namespace
