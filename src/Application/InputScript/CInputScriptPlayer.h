#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Application/InputScript/CInputScript.h"

// Plays an input script against a clock: fingers, keys and the exit
// request go into the platform layer's event queue as the services would
// queue them, so that the program takes them through its own event pump;
// screenshots and checkpoints go to the owner. An "after" line holds the
// script until the state is on top; when it is not within its wait, the
// script fails with a logged error and asks the program to exit, so that a
// test learns of it at once rather than at its own time-out.
class CInputScriptPlayer {
public:
    struct SProbes {
        // Whether a state of the kind is the top of the program's stack.
        std::function<bool(int kind)> stateOnTop;
        // SHOT and CHECK events.
        std::function<void(const SInputEvent&)> record;
    };

    CInputScriptPlayer(std::vector<SInputEvent> events, SProbes probes);

    // Runs every event due at the time (milliseconds of a monotonic clock;
    // the first call is the script's start).
    void Poll(int64_t nowMs);

    bool Finished() const { return m_next >= m_events.size(); }
    bool Failed() const { return m_failed; }
    // Events run so far.
    size_t Played() const { return m_next; }

private:
    void Run(const SInputEvent& event);

    std::vector<SInputEvent> m_events;
    SProbes m_probes;
    size_t m_next = 0;
    bool m_started = false;
    bool m_failed = false;
    int64_t m_anchorMs = 0;
    // When the current "after" line began waiting; -1 when none waits.
    int64_t m_waitSinceMs = -1;
};
