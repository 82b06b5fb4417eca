/*
 * Checks the console's message queue, the reader and writer gate, the worker thread and the clock
 * helpers. The console is one shared instance, so tests that look at its output destroy it first
 * and start with an empty queue. Ordinary messages wait in that queue until Flush, while failed
 * assertions are written at once, which decides where each test places its capture. The thread's
 * timing is checked through a static function and a manual mode, so only one test of that class
 * depends on a real thread.
 */
#include "corva/AccessController.h"
#include "corva/Console.h"
#include "corva/CorvaThread.h"
#include "corva/CorvaTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corva;

namespace {

// Each test starts from a fresh console.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { Console::DestroyInstance(); }
    // Messages left in the queue would otherwise still be there for the next test in the same
    // process.
    void TearDown() override { Console::DestroyInstance(); }
};

// Only the upper end is limited: 6 is dropped by Print itself, while 0 and -1 are queued like 5.
TEST_F(ConsoleTest, LevelsAboveFiveAreDroppedOthersQueued) {
    Console* console = Console::GetInstance();
    ASSERT_NE(console, nullptr);
    console->Print(6, "six\n");
    EXPECT_EQ(console->GetQueuedCount(), 0);
    console->Print(0, "zero\n");
    console->Print(-1, "minus\n");
    console->Print(5, "five\n");
    EXPECT_EQ(console->GetQueuedCount(), 3);
}

// A full queue keeps the oldest messages and drops the newcomers: of 1030 messages, 0 to 1023 stay
// and the last six are lost. Flush makes room again.
TEST_F(ConsoleTest, QueueStopsAt1024UntilFlushed) {
    Console* console = Console::GetInstance();
    for (int i = 0; i < 1030; ++i)
        console->Print(3, "message %d\n", i);
    EXPECT_EQ(console->GetQueuedCount(), 1024);
    testing::internal::CaptureStdout();
    console->Flush();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("message 1023\n"), std::string::npos);
    EXPECT_EQ(out.find("message 1024\n"), std::string::npos);
    console->Print(3, "after\n");
    EXPECT_EQ(console->GetQueuedCount(), 1);
}

TEST_F(ConsoleTest, FlushWritesOldestFirstWithLevelPrefix) {
    Console* console = Console::GetInstance();
    console->Print(2, "first %s\n", "error");
    console->Print(5, "second\n");
    testing::internal::CaptureStdout();
    console->Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CORVA W2] first error\n[CORVA W5] second\n");
    EXPECT_EQ(console->GetQueuedCount(), 0);
}

// The earlier message appears although nobody calls Flush, and it comes before the assertion, so
// the log keeps its order.
TEST_F(ConsoleTest, AssertionFlushesEverythingQueuedBefore) {
    CorvaLog(4, "earlier\n");
    testing::internal::CaptureStdout();
    CorvaAssertFailed("Op", 12, "broken\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CORVA W4] earlier\n[CORVA W1] Assertion failed (Op:12): broken\n");
}

TEST_F(ConsoleTest, DestroyingDiscardsTheQueueAndLongTextsAreCut) {
    Console* console = Console::GetInstance();
    console->Print(1, "lost\n");
    testing::internal::CaptureStdout();
    Console::DestroyInstance();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    std::string longText(5000, 'x');
    // The old pointer became invalid with DestroyInstance and has to be fetched again.
    console = Console::GetInstance();
    console->Print(1, "%s", longText.c_str());
    testing::internal::CaptureStdout();
    console->Flush();
    const std::string out = testing::internal::GetCapturedStdout();
    // The limit covers the level prefix and the text together, less one character of the buffer.
    EXPECT_EQ(out.size(), static_cast<std::size_t>(Console::OUTPUT_BUFFER - 1));
}

// Readers share the gate and are counted, so the writer gets in only after both have released it;
// one release is not enough.
TEST(AccessControllerTest, WriterWaitsForReadersAndReadersForWriter) {
    AccessController gate;
    gate.GetReadAccess();
    gate.GetReadAccess();
    std::atomic<bool> written(false);
    std::thread writer([&] {
        gate.GetWriteAccess();
        written = true;
        gate.ReleaseWriteAccess();
    });
    // The pause gives the writer time to reach the gate. On a slow machine the check holds too,
    // since a writer that has not started has not written either.
    usleep(20000);
    EXPECT_FALSE(written.load());
    gate.ReleaseReadAccess();
    usleep(20000);
    EXPECT_FALSE(written.load());
    gate.ReleaseReadAccess();
    writer.join();
    EXPECT_TRUE(written.load());

    // Now the roles are swapped: this thread holds the write access and the reader has to wait.
    gate.GetWriteAccess();
    std::atomic<bool> read(false);
    std::thread reader([&] {
        gate.GetReadAccess();
        read = true;
        gate.ReleaseReadAccess();
    });
    usleep(20000);
    EXPECT_FALSE(read.load());
    gate.ReleaseWriteAccess();
    reader.join();
    EXPECT_TRUE(read.load());
    EXPECT_EQ(gate.GetReaderCount(), 0);
}

// Times are in seconds. The sleep is 30 ms less the time since the previous cycle and less the
// callback's own time, kept between 1 and 15. In the fourth row, 30 - 10 - 40 is negative and
// becomes 1.
TEST(CorvaThreadTest, CadenceTable) {
    struct SCase {
        double previous, t0, t1;
        int sleepMs;
    } const cases[] = {
        {0.0, 1000.0, 1000.0, 1},       // first cycle: previous is 0, the wait is negative
        {1000.0, 1000.015, 1000.015, 15}, // idle callback after a 15 ms cycle: capped at 15
        {1000.0, 1000.015625, 1000.0234375, 8}, // 30 - 15 (15.6) - 7 (7.8), each truncated
        {1000.0, 1000.010, 1000.050, 1},  // slow callback still yields 1 ms
        {1000.0, 1000.03125, 1000.03125, 1}, // 31.25 ms: negative, raised to 1
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CorvaThread::CycleSleepMs(c.previous, c.t0, c.t1), c.sleepMs) << c.t0 << " " << c.t1;
}

TEST(CorvaThreadTest, ManualModeRunsOneCycleAndHonoursTheUpdateFlag) {
    int calls = 0;
    CorvaThread thread([](void* counter, void*) { ++*static_cast<int*>(counter); }, &calls, nullptr, nullptr,
                       CorvaThread::EM_MANUAL);
    // The null name given above selects this default.
    EXPECT_STREQ(thread.GetName(), "CorvaThread");
    EXPECT_EQ(thread.Step(), 1); // first cycle
    EXPECT_EQ(calls, 1);
    thread.SetUpdate(false);
    // With updates off the callback is skipped but the cadence goes on: hardly any time has passed
    // since the first step, so nearly 30 ms remain and are capped at 15.
    EXPECT_EQ(thread.Step(), 15);
    EXPECT_EQ(calls, 1);
    thread.Stop();
    // After Stop, -1 takes the place of a sleep time and the callback is not run.
    EXPECT_EQ(thread.Step(), -1);
    EXPECT_EQ(calls, 1);
}

TEST(CorvaThreadTest, NoCallbackStartsNothingAndReportsAtOnce) {
    Console::DestroyInstance();
    testing::internal::CaptureStdout();
    // The assertion is written during construction, so the capture must start before this line.
    CorvaThread thread(nullptr, nullptr, nullptr, "worker");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Assertion failed (CorvaThread:"), std::string::npos);
    EXPECT_NE(out.find("No callback defined, no thread created"), std::string::npos);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CorvaThreadTest, RealThreadRunsItsCallbackUntilStopped) {
    std::atomic<int> calls(0);
    // The counter is atomic because this thread reads it while the worker raises it.
    CorvaThread thread([](void* counter, void*) { ++*static_cast<std::atomic<int>*>(counter); }, &calls, nullptr,
                       "smoke");
    const double start = _GetTime();
    // The limit of 5 seconds makes a thread that never runs fail the test instead of hanging it.
    while (calls.load() < 3 && _GetTime() - start < 5.0)
        usleep(1000);
    thread.Stop();
    const int seen = calls.load();
    EXPECT_GE(seen, 3);
    // The pause is longer than the longest cycle sleep of 15 ms, so a worker still running after
    // Stop would raise the count.
    usleep(40000);
    EXPECT_EQ(calls.load(), seen);
}

TEST(CorvaTimeTest, DifferenceNeverNegative) {
    EXPECT_DOUBLE_EQ(GetTimeDT(1.0, 3.5), 2.5);
    EXPECT_DOUBLE_EQ(GetTimeDT(3.0, 1.0), 0.0);
    // A clock counting seconds since 1970 is far above this bound; one counting from system start
    // would not be.
    EXPECT_GT(_GetTime(), 1.0e9);
}

} // namespace
