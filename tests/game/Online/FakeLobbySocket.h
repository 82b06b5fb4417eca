#pragma once

// A scripted stream socket for the lobby tests: it connects at once, takes
// what is sent (all of it, or a set number of bytes per call), hands out
// the bytes the test queued (a set number per read), and can fail its
// polls. The connection under test gets it through its socket maker; the
// test reaches the last one made through FakeLobbySocket::last().

#include "Online/KestrelSocket.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kvtest {

class FakeLobbySocket : public KestrelSocket {
public:
    FakeLobbySocket(const char* host, int port) : KestrelSocket(host, port) { lastSlot() = this; }
    ~FakeLobbySocket() override {
        if (lastSlot() == this)
            lastSlot() = nullptr;
    }

    static FakeLobbySocket* last() { return lastSlot(); }
    static std::unique_ptr<KestrelSocket> make(const char* host, int port) {
        return std::make_unique<FakeLobbySocket>(host, port);
    }

    const SKestrelHostEntry* GetHostByName(const char*) override { return nullptr; }
    int CreateSocket() override { return createResult; }
    int CreateIcmpSocket() override { return 0; }
    int GetLastError() const override { return 0; }
    int SetNonBlocking() override { return 1; }
    int Connect() override { return ConnectByName(nullptr, 0); }
    int ConnectByName(const char*, int) override {
        if (connectSteps > 0) {
            --connectSteps;
            m_connectState = E_CONNECT_UNDER_WAY;
            return 0;
        }
        if (connectFails) {
            m_connectState = E_CONNECT_FAILED;
            return 0;
        }
        m_connectState = E_CONNECT_DONE;
        return 1;
    }
    int CloseSocket() override {
        closed = true;
        return 1;
    }
    int Select(int flag) override {
        if (flag == E_SELECT_WRITE && writePollErrors > 0) {
            --writePollErrors;
            m_ready = false;
            return -1;
        }
        m_ready = flag == E_SELECT_WRITE || !inbound.empty() || peerClosed;
        return m_ready ? 1 : 0;
    }
    bool IsReadyForRW() const override { return m_ready; }
    int Send(const void* data, int length) override {
        if (sendFails)
            return -1;
        const int taken = sendLimit > 0 && length > sendLimit ? sendLimit : length;
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + taken);
        return taken;
    }
    int Recv(void* buffer, int size) override {
        if (inbound.empty())
            return peerClosed ? 0 : -1;
        int count = size;
        if (readLimit > 0 && count > readLimit)
            count = readLimit;
        if (count > static_cast<int>(inbound.size()))
            count = static_cast<int>(inbound.size());
        auto* out = static_cast<uint8_t*>(buffer);
        for (int i = 0; i < count; ++i) {
            out[i] = inbound.front();
            inbound.pop_front();
        }
        return count;
    }
    int SendTo(const void*, int, const char*, int) override { return -1; }
    int RecvFrom(void*, int, char*) override { return -1; }

    void queue(const std::vector<uint8_t>& bytes) { inbound.insert(inbound.end(), bytes.begin(), bytes.end()); }
    // The sent bytes since the last call.
    std::vector<uint8_t> takeSent() {
        std::vector<uint8_t> out;
        out.swap(sent);
        return out;
    }

    int createResult = 1;
    int connectSteps = 0;
    bool connectFails = false;
    int writePollErrors = 0;
    bool sendFails = false;
    int sendLimit = 0; // bytes taken per Send; 0 for all
    int readLimit = 0; // bytes handed per Recv; 0 for all asked
    bool peerClosed = false;
    bool closed = false;
    std::deque<uint8_t> inbound;
    std::vector<uint8_t> sent;

private:
    static FakeLobbySocket*& lastSlot() {
        static FakeLobbySocket* slot = nullptr;
        return slot;
    }
    bool m_ready = false;
};

// A frame as the lobby writes it, from a hand-written body (markers, type
// and fields): the 16-bit length in front.
inline std::vector<uint8_t> lobbyFrame(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> frame = {static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Small writers of hand-made bodies.
struct LobbyBody {
    std::vector<uint8_t> bytes;
    explicit LobbyBody(int32_t type) : bytes{0x01, 0x02} { i32(type); }
    LobbyBody& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    LobbyBody& i16(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    LobbyBody& i32(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(u >> shift));
        return *this;
    }
    LobbyBody& str(const std::string& s) {
        i16(static_cast<int16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<uint8_t> frame() const { return lobbyFrame(bytes); }
};

} // namespace kvtest
