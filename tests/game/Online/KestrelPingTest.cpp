// The ping against the kernel's datagram ICMP sockets. Whether they are
// granted is the ping group range of the network namespace, so the tests
// that ping run in a child process inside a namespace of their own (as
// root), where they set the range, bring loopback up and, for the
// time-out, make the kernel ignore echo requests. The child reports the
// first check that failed as its exit code.
#include "Online/CIPhoneSocket.h"
#include "Online/KestrelPing.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kNoNamespace = 77;

bool writeProc(const char* path, const char* value) {
    FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    const bool written = std::fputs(value, file) >= 0;
    return std::fclose(file) == 0 && written;
}

bool loopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        close(fd);
    return up;
}

// Waits (in real time, bounded) until the condition holds.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 3000) {
    for (int i = 0; i < milliseconds; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

// Runs the body in a child inside a new network namespace with the given
// ping group range; the child's exit code, or kNoNamespace.
int inNamespace(const char* pingRange, const char* ignoreEcho, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0)
            _exit(kNoNamespace);
        if (!loopbackUp() || !writeProc("/proc/sys/net/ipv4/ping_group_range", pingRange) ||
            !writeProc("/proc/sys/net/ipv4/icmp_echo_ignore_all", ignoreEcho))
            _exit(kNoNamespace);
        CIPhoneSocket::Startup();
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    for (int waited = 0; waited < 20000; waited += 10) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 99;
}

// The body's result in a namespace of its own, skipped with one line where
// no namespace can be made.
void checkInNamespace(const char* pingRange, const char* ignoreEcho, const std::function<int()>& body) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace of its own";
    const int result = inNamespace(pingRange, ignoreEcho, body);
    if (result == kNoNamespace)
        GTEST_SKIP() << "no network namespace here";
    EXPECT_EQ(result, 0) << "the check that failed";
}

TEST(KestrelPingTest, ALoopbackPingAnswersWhereDatagramIcmpIsGranted) {
    checkInNamespace("0 2147483647", "0", [] {
        kvtest::FakeOnlineClock clock(1000);
        KestrelPing ping("127.0.0.1", 0);
        const uint16_t first = KestrelPing::NextSequence();
        if (ping.Start() != 0)
            return 1;
        // Answered, and pausing from the same fake instant.
        if (!waitFor([&] { return ping.GetState() == KestrelPing::E_PAUSING; }))
            return 2;
        if (ping.GetResult() != 0) // sent and answered at the same fake instant
            return 3;
        if (KestrelPing::NextSequence() != static_cast<uint16_t>(first + 1))
            return 4;
        // The next request leaves 5000 ms after the reply, not before.
        clock.set(1000 + 4999);
        std::this_thread::sleep_for(50ms);
        if (KestrelPing::NextSequence() != static_cast<uint16_t>(first + 1))
            return 5;
        clock.set(1000 + 5000);
        if (!waitFor([&] { return KestrelPing::NextSequence() == static_cast<uint16_t>(first + 2); }))
            return 6;
        if (ping.Stop() != 0 || ping.GetState() != KestrelPing::E_STOPPED || ping.IsCurrectThreadRunning())
            return 7;
        return 0;
    });
}

TEST(KestrelPingTest, NoReplyWithinFiveSecondsIsATimeOutAndTheNextRequestLeavesAtOnce) {
    checkInNamespace("0 2147483647", "1", [] {
        kvtest::FakeOnlineClock clock(-2500); // across the clock's wrap
        KestrelPing ping("127.0.0.1", 0);
        const uint16_t first = KestrelPing::NextSequence();
        if (ping.Start() != 0)
            return 1;
        if (!waitFor([&] { return ping.GetState() == KestrelPing::E_WAITING; }))
            return 2;
        clock.set(-2500 + 4999);
        std::this_thread::sleep_for(50ms);
        if (ping.GetResult() != KestrelPing::E_RESULT_NONE || ping.GetState() != KestrelPing::E_WAITING)
            return 3;
        clock.set(-2500 + 5000);
        if (!waitFor([&] { return ping.GetResult() == KestrelPing::E_RESULT_TIMEOUT; }))
            return 4;
        if (!waitFor([&] { return KestrelPing::NextSequence() == static_cast<uint16_t>(first + 2); }))
            return 5;
        ping.Stop();
        return 0;
    });
}

TEST(KestrelPingTest, NoPingWhereTheKernelRefusesDatagramIcmp) {
    checkInNamespace("1 0", "0", [] {
        KestrelPing ping("127.0.0.1", 0);
        if (ping.Start() != -1)
            return 1;
        if (ping.GetResult() != KestrelPing::E_RESULT_NONE || ping.IsCurrectThreadRunning())
            return 2;
        return 0;
    });
}

TEST(KestrelPingTest, WithoutAHostNothingStarts) {
    KestrelPing ping(nullptr, 0);
    EXPECT_EQ(ping.Stop(), 0) << "never started";
    EXPECT_EQ(ping.Start(), -1);
    EXPECT_FALSE(ping.IsCurrectThreadRunning());
    EXPECT_EQ(ping.GetResult(), KestrelPing::E_RESULT_NONE);
    KestrelPing negative("127.0.0.1", -1);
    EXPECT_EQ(negative.Start(), -1);
}

} // namespace
