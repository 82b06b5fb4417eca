#pragma once

#include "CImpairedUdpSockets.h"

#include "headlessmatch/CMatchRunner.h"

#include <string>

// The match runner's peer mode: two to four processes, each the real match
// with its commander and computer players, join one local session over the
// loopback address (the host, player 1, on a port the system picks; each
// client finding it by a search sent to 127.0.0.1, one after another, so
// that the host seats them as players 2, 3 and 4 in the order they came,
// and each taking its seat from the host's start of the loading), start it
// through clock synchronisation and play it in lockstep, each giving its
// own player's orders through the network. Every client reports its state
// hash (the lockstep view) after every tick and turn; the host compares
// them with its own and prints one line. All run on a clock that may go
// faster than the wall clock (every time of the protocol scales with it).
// With KV_TWO_PEER_TRACE set, all log the transport and a line of turn
// state every 50 frames.
class CLockstepPeers {
public:
    static constexpr int MIN_PEERS = 2;
    static constexpr int MAX_PEERS = 4;
    struct SOptions {
        // The processes, the host among them (MIN_PEERS to MAX_PEERS).
        int peers = 2;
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
        // The first client (player 2) drops the first command it receives:
        // the match must end out of sync on it and on the host.
        bool diverge = false;
        // What every peer's sockets do to the datagrams they send (seeded by
        // the match's seed and the peer).
        CImpairedUdpSockets::SImpairment impairment;
    };

    // Runs the match with the setup (computer players as the runner has
    // them; a seat for every peer, the local player and the session are the
    // mode's) and prints "<n>-peer ticks <n> ticks-compared <n>
    // turns-compared <n> ... equal" (<n> "two", "three" or "four"; the
    // figures summed over the clients), or what differed ("<n>-peer failed:
    // host: <why>; client: <why>", with more clients "client <player>:
    // <why>" for each; an out-of-sync end naming what was found). 0 when
    // every peer played every tick with the host's hashes, 1 otherwise.
    static int Run(const CMatchRunner::SSetup& setup, const SOptions& options);
};
