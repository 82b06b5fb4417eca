#pragma once

#include "Multiplayer/IClock.h"
#include "Multiplayer/IDatagramSocketFactory.h"

#include <random>

// The session's sockets of the two-peer mode: the system's UDP sockets, the
// datagrams they send lost, doubled and delayed by a seeded generator (a
// delay drawn anew for each, so later ones overtake earlier ones). A
// delayed datagram goes out on the socket's next call once it is due. The
// sockets impair only while active (not at first), so that a run can spare
// the session's joining and impair the match alone.
class CImpairedUdpSockets : public IDatagramSocketFactory {
public:
    struct SImpairment {
        // Chances of a sent datagram being lost or sent twice.
        double loss = 0.;
        double duplication = 0.;
        // Each datagram waits 0 to 2 x jitter ms of the clock (jitter ms on average).
        int jitterMs = 0;
    };

    CImpairedUdpSockets(const IClock& clock, const SImpairment& impairment, unsigned seed)
        : m_clock(clock), m_impairment(impairment), m_random(seed) {}

    void SetActive(bool active) { m_active = active; }

    std::unique_ptr<IDatagramSocket> open(bool host, bool broadcast, quarn::u16 port, int& errorNumber,
                                          const char*& step, SSocketAddress& bound) override;

private:
    const IClock& m_clock;
    SImpairment m_impairment;
    std::mt19937 m_random;
    bool m_active = false;
};
