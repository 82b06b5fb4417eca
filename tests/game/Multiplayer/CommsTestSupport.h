/*
 * Lets transport code run in one process without real sockets or real time. Time moves only when a
 * test writes the clock's public field; the network reads that field both to stamp arrivals and to
 * decide what is due. A datagram goes from an endpoint's sendTo through carry into the inbox keyed
 * by its destination, and waits there until the endpoint of that address calls receiveFrom.
 * Endpoints, offset clocks and the socket factory hold plain references, so the clock and the
 * network must outlive them.
 */
#pragma once

// Doubles for the transport's tests: a settable clock, a session manager
// that records the transport's calls (and removes devices as the real one
// does), a scripted datagram socket, and an in-process network that loses,
// duplicates, delays and reorders datagrams with a seeded generator.

#include "Multiplayer/Comms.h"
#include "Multiplayer/IClock.h"
#include "Multiplayer/ICommsServices.h"
#include "Multiplayer/IDatagramSocket.h"
#include "Multiplayer/IDatagramSocketFactory.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/SDatagramHeader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace mptest {

using Bytes = std::vector<quarn::u8>;

class CFakeClock : public IClock {
public:
    quarn::u32 nowMs() const override { return time; }
    quarn::u32 time = 0;
};

class CRecordingServices : public ICommsServices {
public:
    // The request is recorded before it is acted on, so a test sees it even with no transport
    // attached. With comms set, RemoveDevice runs inside this callback, which re-enters the
    // transport when the transport was the caller.
    void MP_RemovePlayer(int device, bool forced) override {
        removed.emplace_back(device, forced);
        if (comms)
            comms->RemoveDevice(device);
    }
    int MP_GetMaxNbPlayers() const override { return maxPlayers; }
    bool MP_IsGameStateLoading() const override { return loading; }
    void MP_ServerSendPings(int device) override { pingSummaries.push_back(device); }
    const char* MP_GetProfileLoginName() const override { return profileName; }

    Comms* comms = nullptr;
    std::vector<std::pair<int, bool>> removed;
    std::vector<int> pingSummaries;
    int maxPlayers = 4;
    bool loading = false;
    const char* profileName = "";
};

// The peer is the other end: the destination in CScriptedSocket's sent, the source in an inbox.
struct SDatagram {
    SSocketAddress peer;
    Bytes bytes;
};

// Keeps what the transport sends; hands out what the test queued.
class CScriptedSocket : public IDatagramSocket {
public:
    // The timeout is ignored, so a scripted timeout is reported at once and costs a test no time.
    E_WAIT waitWritable(int, int& errorNumber) override {
        errorNumber = waitError;
        return wait;
    }
    bool sendTo(const SSocketAddress& to, const quarn::u8* bytes, std::size_t length, int& errorNumber) override {
        // A nonzero error fails the send and leaves sent as it was. It stays in force until the
        // test sets it back to 0.
        if (sendError != 0) {
            errorNumber = sendError;
            return false;
        }
        sent.push_back(SDatagram{to, Bytes(bytes, bytes + length)});
        return true;
    }
    E_RECEIVE receiveFrom(quarn::u8* buffer, std::size_t capacity, std::size_t& length, SSocketAddress& from,
                          int& errorNumber) override {
        // The error is looked at before the inbox, so queued datagrams stay queued while
        // receiveError is set.
        if (receiveError != 0) {
            errorNumber = receiveError;
            return RECEIVE_FAILED;
        }
        if (inbox.empty())
            return RECEIVE_NOTHING;
        const SDatagram& next = inbox.front();
        // A datagram longer than the buffer is cut and its rest is gone, since the whole entry is
        // popped below: 20 bytes into a capacity of 13 give a length of 13.
        length = std::min(capacity, next.bytes.size());
        if (length > 0)
            std::memcpy(buffer, next.bytes.data(), length);
        from = next.peer;
        inbox.pop_front();
        return RECEIVE_DATAGRAM;
    }

    E_WAIT wait = WAIT_READY;
    int waitError = 0;
    int sendError = 0;
    int receiveError = 0;
    std::vector<SDatagram> sent;
    std::deque<SDatagram> inbox;
};

// The first three are probabilities from 0 to 1. With everything at 0 a datagram is due at the
// same clock time at which it was sent.
struct SImpairment {
    double loss = 0;
    double duplication = 0;
    double reordering = 0;
    quarn::u32 delayMs = 0;
    // Extra delay of a reordered datagram, up to this.
    quarn::u32 reorderDelayMs = 0;
};

// An in-process network on the test's clock. A datagram is lost, sent
// once, or twice; each copy arrives after the delay, a reordered copy
// after a random extra delay, so later ones overtake it.
class CImpairedNetwork {
public:
    CImpairedNetwork(const CFakeClock& clock, SImpairment impairment, unsigned seed)
        : m_clock(clock), m_impairment(impairment), m_random(seed) {}

    std::unique_ptr<IDatagramSocket> endpoint(const SSocketAddress& address) {
        // Creates the inbox if there is none yet, because carry counts a datagram to an address
        // without one as lost. Opening an address again keeps what is waiting there.
        m_inboxes[key(address)];
        return std::unique_ptr<IDatagramSocket>(new CEndpoint(*this, address));
    }

    int delivered = 0;
    int lost = 0;
    int duplicated = 0;
    // Extra delay of every datagram to this address (asymmetric links).
    std::map<unsigned long long, quarn::u32> delayTo;
    // Datagrams for which this says true are lost (a test's own loss).
    std::function<bool(const SSocketAddress& from, const SSocketAddress& to, const Bytes& bytes)> drop;
    // The port fills the low 16 bits and the address the bits above, so carry can split a key
    // again: address 0x0A000101 with port 5 gives 0x0A0001010005.
    static unsigned long long key(const SSocketAddress& a) { return (static_cast<unsigned long long>(a.address) << 16) | a.port; }

private:
    struct SInFlight {
        quarn::u32 arrival;
        // Breaks ties between equal arrivals, so datagrams that got the same delay come out in
        // sending order.
        unsigned long order;
        SDatagram datagram;
    };

    class CEndpoint : public IDatagramSocket {
    public:
        CEndpoint(CImpairedNetwork& network, const SSocketAddress& address) : m_network(network), m_address(address) {}
        E_WAIT waitWritable(int, int&) override { return WAIT_READY; }
        bool sendTo(const SSocketAddress& to, const quarn::u8* bytes, std::size_t length, int&) override {
            m_network.carry(m_address, to, Bytes(bytes, bytes + length));
            return true;
        }
        E_RECEIVE receiveFrom(quarn::u8* buffer, std::size_t capacity, std::size_t& length, SSocketAddress& from,
                              int&) override {
            return m_network.take(m_address, buffer, capacity, length, from) ? RECEIVE_DATAGRAM : RECEIVE_NOTHING;
        }

    private:
        CImpairedNetwork& m_network;
        SSocketAddress m_address;
    };

    // The draw lies in [0, 1), so p = 0 never holds and p = 1 always does. Each call uses up
    // random numbers: adding or removing one shifts the later outcomes of the same seed.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p; }

    void carry(const SSocketAddress& from, const SSocketAddress& to, const Bytes& bytes) {
        // The limited broadcast reaches every endpoint on its port.
        if (to.address == 0xFFFFFFFFu) {
            // The sender itself is among the reached if it is bound to that port. Each receiver
            // gets its own pass through carry, so drop, loss and duplication are decided
            // separately for each.
            std::vector<SSocketAddress> reached;
            for (const auto& inbox : m_inboxes)
                if ((inbox.first & 0xFFFFu) == to.port)
                    reached.push_back(SSocketAddress{static_cast<quarn::u32>(inbox.first >> 16), to.port});
            for (const SSocketAddress& one : reached)
                carry(from, one, bytes);
            return;
        }
        // The test's rule comes before the random draws, so what it drops uses up none of the
        // seeded sequence. This also makes drop a place to watch traffic before random loss.
        if (drop && drop(from, to, bytes)) {
            ++lost;
            return;
        }
        auto inbox = m_inboxes.find(key(to));
        if (inbox == m_inboxes.end() || chance(m_impairment.loss)) {
            ++lost;
            return;
        }
        const int copies = chance(m_impairment.duplication) ? 2 : 1;
        duplicated += copies - 1;
        // Each copy draws its own reordering, so the two copies of one datagram can arrive far
        // apart.
        for (int i = 0; i < copies; ++i) {
            quarn::u32 arrival = m_clock.time + m_impairment.delayMs;
            const auto extra = delayTo.find(key(to));
            if (extra != delayTo.end())
                arrival += extra->second;
            // Adds 1 to reorderDelayMs: with 200, a draw of 399 gives 1 + 199 = 200 ms. Testing
            // the limit first also keeps the modulo from dividing by zero.
            if (m_impairment.reorderDelayMs && chance(m_impairment.reordering))
                arrival += 1 + m_random() % m_impairment.reorderDelayMs;
            inbox->second.push_back(SInFlight{arrival, m_order++, SDatagram{from, bytes}});
        }
    }

    bool take(const SSocketAddress& at, quarn::u8* buffer, std::size_t capacity, std::size_t& length,
              SSocketAddress& from) {
        std::vector<SInFlight>& inbox = m_inboxes[key(at)];
        auto due = inbox.end();
        // The vector is in sending order, not arrival order, so the whole inbox is searched for
        // the smallest pair of arrival and order that is due. With arrivals 30, 20 and 20 at time
        // 25, the second entry is taken first and the third next.
        for (auto it = inbox.begin(); it != inbox.end(); ++it)
            if (it->arrival <= m_clock.time &&
                (due == inbox.end() || std::make_pair(it->arrival, it->order) < std::make_pair(due->arrival, due->order)))
                due = it;
        if (due == inbox.end())
            return false;
        length = std::min(capacity, due->datagram.bytes.size());
        if (length > 0)
            std::memcpy(buffer, due->datagram.bytes.data(), length);
        from = due->datagram.peer;
        inbox.erase(due);
        ++delivered;
        return true;
    }

    const CFakeClock& m_clock;
    SImpairment m_impairment;
    std::mt19937 m_random;
    unsigned long m_order = 0;
    std::map<unsigned long long, std::vector<SInFlight>> m_inboxes;
};

// A device's clock: the test's time plus the device's own offset.
class COffsetClock : public IClock {
public:
    COffsetClock(const CFakeClock& base, quarn::u32 offset) : m_base(base), m_offset(offset) {}
    quarn::u32 nowMs() const override { return m_base.time + m_offset; }

private:
    const CFakeClock& m_base;
    quarn::u32 m_offset;
};

class CNetworkSockets : public IDatagramSocketFactory {
public:
    CNetworkSockets(CImpairedNetwork& network, quarn::u32 address) : m_network(network), m_address(address) {}
    std::unique_ptr<IDatagramSocket> open(bool host, bool, quarn::u16 port, int&, const char*&,
                                          SSocketAddress& bound) override {
        // A host gets the port it asks for, a client gets mp::CLIENT_PORT whatever is passed.
        bound = SSocketAddress{m_address, host ? port : static_cast<quarn::u16>(mp::CLIENT_PORT)};
        return m_network.endpoint(bound);
    }

private:
    CImpairedNetwork& m_network;
    quarn::u32 m_address;
};

// A datagram of one message (header left zero) for PutMessageInQueue.
inline Bytes datagram(const Bytes& message) {
    Bytes bytes(13, 0);
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

// A received datagram as a peer would send it.
inline Bytes withHeader(const SDatagramHeader& header, const Bytes& message) {
    Bytes bytes(13, 0);
    header.write(bytes.data());
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

inline SDatagramHeader headerOf(const Bytes& bytes) {
    return SDatagramHeader::read(bytes.data());
}

inline SDeviceDetails peerRecord(const SSocketAddress& address, const char* name = "peer") {
    SDeviceDetails record;
    record.address = address;
    // Stops one short of the array, so a long name is cut and never overwrites the last byte.
    std::strncpy(record.name, name, sizeof record.name - 1);
    return record;
}

} // namespace mptest
