/*
 * Steps non-blocking TCP sockets through name lookup, connect, sending and failure against real
 * loopback listeners. A test makes a socket with the factory, calls CreateSocket, then calls
 * ConnectByName again and again: each call moves the connect on by what is possible now, and the
 * outcome is read from m_connectState. Lookups run on a thread and leave their answers in a host
 * cache shared by all sockets. Two kinds of time are in play: real sleeps let the lookup thread
 * and the kernel work, while a fake clock drives the time limits.
 */
#include "Online/CIPhoneSocket.h"
#include "Online/KestrelApi.h"

#include "FakeClock.h"
#include "LoopbackServer.h"
#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts and clears the socket layer around each test. The tests that count cache entries rely on
// beginning with an empty cache, so they must not share one with an earlier test.
class CIPhoneSocketTest : public ::testing::Test {
protected:
    void SetUp() override { CIPhoneSocket::Startup(); }
    void TearDown() override { CIPhoneSocket::Clearup(); }

    // Steps the connect until it leaves "under way" or the real time is up.
    static void stepConnect(KestrelSocket& socket, const char* name, int port, int steps = 400) {
        // Waits about two real seconds at most. The callers pass port 0 and still reach the
        // listener, because the socket then uses the port it got from the factory.
        for (int i = 0; i < steps; ++i) {
            socket.ConnectByName(name, port);
            // Done and failed both end the wait, so callers must check which it was. The
            // comparison relies on the finished states coming after the waiting ones in the enum.
            if (socket.m_connectState >= KestrelSocket::E_CONNECT_DONE)
                return;
            std::this_thread::sleep_for(5ms);
        }
    }
    // Asks for the name until the cache answers (bounded in real time).
    static const SKestrelHostEntry* resolve(KestrelSocket& socket, const char* name) {
        // A null answer means "not yet": the first call sets off the lookup and a later one finds
        // the entry.
        for (int i = 0; i < 400; ++i) {
            if (const SKestrelHostEntry* entry = socket.GetHostByName(name))
                return entry;
            std::this_thread::sleep_for(5ms);
        }
        return nullptr;
    }
};

TEST_F(CIPhoneSocketTest, ConnectsByNameNonBlockingAndTheSecondLookupComesFromTheCache) {
    kvtest::LoopbackListener listener;
    auto first = KestrelSocketFactory::GetSocket("127.0.0.1", listener.port());
    ASSERT_EQ(first->CreateSocket(), 1);
    stepConnect(*first, "127.0.0.1", 0);
    ASSERT_EQ(first->m_connectState, KestrelSocket::E_CONNECT_DONE);
    EXPECT_NE(fcntl(first->GetDescriptor(), F_GETFL) & O_NONBLOCK, 0) << "stays non-blocking once connected";
    EXPECT_EQ(first->GetSocketType(), KestrelSocket::E_SOCKET_STREAM);

    // Capturing begins after the first connect, so the message looked for below must come from the
    // second socket.
    CGameLogCapture log;
    auto second = KestrelSocketFactory::GetSocket("127.0.0.1", listener.port());
    ASSERT_EQ(second->CreateSocket(), 1);
    // One call finds the cached address and issues the connect. The return value is 0 here as it
    // is for a failed connect, so it says nothing about the outcome.
    EXPECT_EQ(second->ConnectByName("127.0.0.1", 0), 0);
    EXPECT_EQ(second->LookupBusy(), 0) << "no lookup thread";
    EXPECT_EQ(second->m_connectState, KestrelSocket::E_CONNECT_UNDER_WAY) << "connect issued in the same update";
    EXPECT_TRUE(log.contains("GetHostByName() Existed 127.0.0.1"));
}

TEST_F(CIPhoneSocketTest, AConnectThatNeverCompletesFailsAfterThirtySeconds) {
    // A listener whose accept queue is full drops new handshakes, so the
    // connect stays under way for as long as the test likes.
    kvtest::LoopbackListener listener(0);
    int fillers[2];
    for (int& filler : fillers) {
        // Non-blocking, since connect() would otherwise hang once the queue is full. The plain
        // socket() call has to stay above the local variable named socket, which hides the
        // function from there on.
        filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(listener.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(100ms);

    auto socket = KestrelSocketFactory::GetSocket("127.0.0.1", listener.port());
    // Resolved before the fake clock takes over, so the next ConnectByName goes straight to the
    // connect and its 30 seconds count from 5000.
    ASSERT_NE(resolve(*socket, "127.0.0.1"), nullptr);
    kvtest::FakeOnlineClock clock(5000);
    ASSERT_EQ(socket->CreateSocket(), 1);
    EXPECT_EQ(socket->ConnectByName("127.0.0.1", 0), 0);
    ASSERT_EQ(socket->m_connectState, KestrelSocket::E_CONNECT_UNDER_WAY);
    std::this_thread::sleep_for(100ms);
    // Exactly 30000 ms is still within the limit; one more millisecond ends it.
    clock.set(5000 + 30000);
    EXPECT_EQ(socket->ConnectByName("127.0.0.1", 0), 0);
    ASSERT_EQ(socket->m_connectState, KestrelSocket::E_CONNECT_UNDER_WAY) << "the handshake must not complete here";
    clock.set(5000 + 30001);
    EXPECT_EQ(socket->ConnectByName("127.0.0.1", 0), 0);
    EXPECT_EQ(socket->m_connectState, KestrelSocket::E_CONNECT_FAILED);
    EXPECT_EQ(socket->m_state, KestrelSocket::E_STATE_ERROR);
    // A failed connect also closes the descriptor, so nothing is left for the caller to release.
    EXPECT_EQ(socket->GetDescriptor(), -1);
    for (int filler : fillers)
        close(filler);
}

TEST_F(CIPhoneSocketTest, AFifthNameIsNotKeptAndItsWaitEndsAfterTenSeconds) {
    auto socket = KestrelSocketFactory::GetSocket("127.0.0.1", 80);
    // Fills the four places of the cache, so the next name finds no room.
    for (const char* name : {"127.0.0.2", "127.0.0.3", "10.0.0.4", "127.0.0.5"})
        ASSERT_NE(resolve(*socket, name), nullptr) << name;
    // A zero byte inside an address is kept whole.
    const SKestrelHostEntry* entry = resolve(*socket, "10.0.0.4");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->address, htonl(0x0A000004u));
    EXPECT_EQ(KestrelHostCache::Instance().Count(), 4);

    // Starting below zero makes the wait run through 0, so the elapsed time must come from a
    // difference: 9899 - (-100) = 9999, one short of the limit.
    kvtest::FakeOnlineClock clock(-100); // the 32-bit clock may wrap
    auto fifth = KestrelSocketFactory::GetSocket("127.0.0.6", 80);
    ASSERT_EQ(fifth->CreateSocket(), 1);
    EXPECT_EQ(fifth->ConnectByName("127.0.0.6", 0), 0);
    EXPECT_EQ(fifth->LookupBusy(), 1);
    std::this_thread::sleep_for(200ms); // the lookup answers, and finds the cache full
    EXPECT_EQ(KestrelHostCache::Instance().Count(), 4);
    clock.set(-100 + 9999);
    // Without a cached address no connect is issued, so the state stays at none while the wait
    // goes on.
    EXPECT_EQ(fifth->ConnectByName("127.0.0.6", 0), 0);
    EXPECT_EQ(fifth->m_connectState, KestrelSocket::E_CONNECT_NONE);
    // This limit ends at exactly 10000 ms, unlike the connect's, which allows its last
    // millisecond.
    clock.set(-100 + 10000);
    EXPECT_EQ(fifth->ConnectByName("127.0.0.6", 0), 0);
    EXPECT_EQ(fifth->m_connectState, KestrelSocket::E_CONNECT_FAILED);
    EXPECT_EQ(fifth->m_state, KestrelSocket::E_STATE_ERROR);
    EXPECT_EQ(fifth->LookupBusy(), 0);
}

TEST_F(CIPhoneSocketTest, TwoLookupsOfOneNameKeepOneEntry) {
    // Two sockets may look the same name up at once; the second answer
    // must not take a second place of the four.
    KestrelHostCache& cache = KestrelHostCache::Instance();
    ASSERT_TRUE(cache.Add("kv.example", htonl(0x0A000001u)));
    // Reports success although nothing is added: the name is in the cache, which is what the
    // caller needs.
    EXPECT_TRUE(cache.Add("kv.example", htonl(0x0A000002u)));
    EXPECT_EQ(cache.Count(), 1);
    ASSERT_NE(cache.Find("kv.example"), nullptr);
    EXPECT_EQ(cache.Find("kv.example")->address, htonl(0x0A000001u)) << "the entry a socket may hold stays";
}

TEST_F(CIPhoneSocketTest, ASecondCreateClosesTheFirstDescriptor) {
    // The ping makes its socket anew on every start.
    auto socket = KestrelSocketFactory::GetSocket("127.0.0.1", 80);
    ASSERT_EQ(socket->CreateSocket(), 1);
    const int first = socket->GetDescriptor();
    ASSERT_EQ(socket->CreateSocket(), 1);
    // The kernel hands out the lowest free number, so the new socket may well get the old one
    // again. If it did not, F_GETFD must fail on the old number, which shows that it was closed.
    EXPECT_TRUE(first == socket->GetDescriptor() || fcntl(first, F_GETFD) == -1) << "descriptor " << first << " leaked";
}

TEST_F(CIPhoneSocketTest, APortWithoutListenerFailsTheConnectWithoutWaitingForTheLimit) {
    int port = 0;
    {
        // The inner block closes the listener, so the port is known but refuses connections at
        // once.
        kvtest::LoopbackListener gone; // a port that was free a moment ago
        port = gone.port();
    }
    auto socket = KestrelSocketFactory::GetSocket("127.0.0.1", port);
    ASSERT_EQ(socket->CreateSocket(), 1);
    // No fake clock here: the two seconds this allows are far less than the 30 second limit, so a
    // failed state can only come from the refusal.
    stepConnect(*socket, "127.0.0.1", 0);
    EXPECT_EQ(socket->m_connectState, KestrelSocket::E_CONNECT_FAILED);
    EXPECT_EQ(socket->m_state, KestrelSocket::E_STATE_ERROR);
    EXPECT_EQ(socket->GetDescriptor(), -1);
}

TEST_F(CIPhoneSocketTest, ClosedSocketsAndBadFlagsAreRefusedQuietly) {
    auto socket = KestrelSocketFactory::GetSocket(nullptr, 0);
    CGameLogCapture log;
    // Before CreateSocket there is no descriptor: selecting and sending fail, closing counts as
    // done, and none of them may write to the log.
    EXPECT_EQ(socket->Select(KestrelSocket::E_SELECT_READ), -1);
    EXPECT_EQ(socket->CloseSocket(), 1);
    EXPECT_EQ(socket->Send("x", 1), -1);
    EXPECT_TRUE(log.entries().empty());
    ASSERT_EQ(socket->CreateSocket(), 1);
    EXPECT_EQ(socket->Select(2), -1);
    EXPECT_EQ(socket->GetHostByName(nullptr), nullptr);
    EXPECT_EQ(socket->GetHostByName(std::string(1025, 'a').c_str()), nullptr);
    EXPECT_EQ(socket->LookupBusy(), 0) << "no lookup for a refused name";
    // A null name can never be answered, so the connect fails on the first call instead of waiting
    // ten seconds.
    EXPECT_EQ(socket->ConnectByName(nullptr, 80), 0);
    EXPECT_EQ(socket->m_connectState, KestrelSocket::E_CONNECT_FAILED) << "nothing to wait for";
}

TEST_F(CIPhoneSocketTest, WhatTheKernelDoesNotTakeIsSentOnLaterUpdates) {
    kvtest::LoopbackListener listener;
    const int small = 4096;
    // Set on the listener because accepted sockets inherit it; changed after the handshake it
    // would come too late to keep the first window small.
    setsockopt(listener.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small); // a small window from the start
    auto socket = KestrelSocketFactory::GetSocket("127.0.0.1", listener.port());
    ASSERT_EQ(socket->CreateSocket(), 1);
    setsockopt(socket->GetDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    stepConnect(*socket, "127.0.0.1", 0);
    ASSERT_EQ(socket->m_connectState, KestrelSocket::E_CONNECT_DONE);
    const int peer = listener.accept(2000);
    ASSERT_GE(peer, 0);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    std::string frame(64 * 1024, '\0');
    // Since 7 and 256 have no common factor, the pattern repeats just every 256 bytes, and most
    // lost, doubled or swapped pieces would show.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<char>(i * 7);
    // The full size is reported although the small buffers cannot hold it: the socket keeps the
    // rest and sends it later.
    EXPECT_EQ(socket->Send(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));

    // Without further updates only what the kernel took arrives.
    std::string received;
    for (int i = 0; i < 100; ++i) {
        char buffer[8192];
        const ssize_t got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            received.append(buffer, static_cast<size_t>(got));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(received.size(), frame.size());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline && received.size() < frame.size()) {
        // Asking for writability is the update that pushes out the kept bytes; without it the loop
        // above received only part of the frame.
        EXPECT_GE(socket->Select(KestrelSocket::E_SELECT_WRITE), 0);
        char buffer[8192];
        const ssize_t got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            received.append(buffer, static_cast<size_t>(got));
        else
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(received.size(), frame.size());
    // Compared as a bool so that a failure does not print 64 KiB of binary data.
    EXPECT_TRUE(received == frame) << "in order, nothing lost or repeated";

    // A peer gone: the error shows as a negative count, never as a signal.
    close(peer);
    int result = 0;
    // The first sends after the close may still succeed, until the peer's reset has come back, so
    // the error is awaited over several tries.
    for (int i = 0; i < 200 && result >= 0; ++i) {
        result = socket->Send(frame.data(), 1024);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(result, 0);
}

} // namespace
