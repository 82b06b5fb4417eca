#pragma once

#include "CImpairedUdpSockets.h"

#include "headlessmatch/CMatchRunner.h"

#include <string>

// The match runner's two-peer mode: two processes, each the real match with
// its commander and computer players, join one local session over the
// loopback address (the host on a port the system picks, the client finding
// it by a search sent to 127.0.0.1), start it through clock
// synchronisation and play it in lockstep, each giving its own player's
// orders through the network. The client reports its state hash (the
// lockstep view) after every tick and turn; the host compares them with
// its own and prints one line. Both run on a clock that may go faster than
// the wall clock (every time of the protocol scales with it). With
// KV_TWO_PEER_TRACE set, both log the transport and a line of turn state
// every 50 frames.
class CTwoPeerMatch {
public:
    struct SOptions {
        // Ticks each peer plays.
        int ticks = 2000;
        // The protocol's clock runs this many times the wall clock.
        int timeScale = 1;
        // Seconds of wall time the whole run may take.
        int limitSeconds = 600;
        // Each peer orders its player's units every this many ticks (0: never).
        int orderEvery = 50;
        // Where the out-of-sync dumps go ("" none).
        std::string dumpFolder;
        // The client drops the first command it receives: the match must end
        // out of sync on both peers.
        bool diverge = false;
        // What both peers' sockets do to the datagrams they send (seeded by
        // the match's seed and the peer).
        CImpairedUdpSockets::SImpairment impairment;
    };

    // Runs the match with the setup (seats and computer players as the
    // runner has them; the local player and the session are the mode's)
    // and prints "two-peer ticks <n> ticks-compared <n> turns-compared <n>
    // commands <n> equal", or what differed ("two-peer failed: host: <why>;
    // client: <why>", an out-of-sync end naming what was found). 0 when both
    // peers played every tick with equal hashes, 1 otherwise.
    static int Run(const CMatchRunner::SSetup& setup, const SOptions& options);
};
