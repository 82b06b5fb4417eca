#pragma once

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
// the wall clock (every time of the protocol scales with it).
class CTwoPeerMatch {
public:
    struct SOptions {
        // Ticks each peer plays.
        int ticks = 2000;
        // The protocol's clock runs this many times the wall clock.
        int timeScale = 1;
        // Seconds of wall time the whole run may take.
        int limitSeconds = 600;
        // An order of each player's units every this many ticks (0: none).
        int orderEvery = 150;
        // Where the out-of-sync dumps go ("" none).
        std::string dumpFolder;
    };

    // Runs the match with the setup (seats and computer players as the
    // runner has them; the local player and the session are the mode's)
    // and prints "two-peer ticks <n> ticks-compared <n> turns-compared <n>
    // commands <n> equal", or what differed. 0 when both peers played
    // every tick with equal hashes, 1 otherwise.
    static int Run(const CMatchRunner::SSetup& setup, const SOptions& options);
};
