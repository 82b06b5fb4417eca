#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A test's input script: what a player's fingers and keys do to the running
// program, at set times, with points where the program writes a screenshot
// or its match's state to the log. Text, one event a line; "#" starts a
// comment, blank lines are skipped:
//
//   capture <name>               the null sound sink writes what it plays to
//                                the WAV file <name> (before any event)
//   after <state kind> [<ms>]    waits until a state of that kind is on top
//                                (at most <ms>, default 60000); the times of
//                                the lines below count from that moment
//   <ms> down|move|up <id> <x> <y>   a finger (id 0-9) at a window pixel
//   <ms> key <key symbol>        a key stroke
//   <ms> shot <name>             the next drawn frame, as the PPM file <name>
//   <ms> check <name> [<prefix>] the match's state hash and the lines of its
//                                state dump that start with <prefix>
//   <ms> exit                    the platform's exit request
//
// Times start at the script's start and never go back within an "after"
// block. Names are plain file names (letters, digits, "_", "-", "."; no
// leading dot) of files written beside the script. Reading refuses the
// whole script at its first bad line, naming it.
struct SInputEvent {
    enum E_KIND { DOWN, MOVE, UP, KEY, SHOT, CHECK, EXIT, AFTER };
    E_KIND kind = EXIT;
    int line = 0;     // of the script, from 1
    int timeMs = 0;   // from the anchor; AFTER: how long it may wait
    int id = 0;       // finger, key symbol or state kind
    int x = 0;
    int y = 0;
    std::string name; // SHOT, CHECK
    std::string prefix; // CHECK
};

class CInputScript {
public:
    // Bounds of what a script may hold.
    static const size_t MAX_BYTES = 1 << 20;
    static const size_t MAX_LINE = 256;
    static const size_t MAX_EVENTS = 20000;
    static const size_t MAX_NAME = 64;
    static const int MAX_TIME_MS = 600000;
    static const int MAX_FINGER = 9;
    static const int MAX_COORDINATE = 4096;
    static const int DEFAULT_WAIT_MS = 60000;

    // Reads the text; false with the reason ("line N: ...") on the first bad
    // line, and then the script holds nothing.
    bool Parse(const std::string& text, std::string& error);

    const std::vector<SInputEvent>& Events() const { return m_events; }
    // The capture's file name, or empty.
    const std::string& Capture() const { return m_capture; }

    // Whether a name may name a file beside the script.
    static bool IsPlainName(const std::string& name);

private:
    bool ParseLine(const std::string& line, int number, int& lastTime, std::string& why);

    std::vector<SInputEvent> m_events;
    std::string m_capture;
};
