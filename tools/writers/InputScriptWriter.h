#pragma once

#include <string>

namespace kvwriters {

// Writes the text of a test's input script, one event a line: times in
// milliseconds from the script's start or from the last "after" line, a
// finger's "down", "move" and "up" at window pixels, "key", "shot",
// "check", "exit", and the "capture" line that must come first. The writer
// keeps its own clock: each event goes at the time reached so far, and
// Wait moves it on. Taps and drags expand into the finger's events.
class InputScriptWriter {
public:
    // The null sound sink's WAV file; call before any event.
    InputScriptWriter& Capture(const std::string& name);
    // Holds the script until a state of the kind is on top (at most
    // withinMs); the clock restarts there.
    InputScriptWriter& After(int stateKind, int withinMs = 60000);
    InputScriptWriter& Wait(int ms);

    InputScriptWriter& Down(int finger, int x, int y);
    InputScriptWriter& Move(int finger, int x, int y);
    InputScriptWriter& Up(int finger, int x, int y);
    // A finger down, held holdMs, lifted; the clock ends after it.
    InputScriptWriter& Tap(int x, int y, int holdMs = 120);
    // A finger down, moved in steps 20 ms apart to the end, lifted there.
    InputScriptWriter& Drag(int x0, int y0, int x1, int y1, int steps = 15);
    InputScriptWriter& Key(int keySym);
    InputScriptWriter& Shot(const std::string& name);
    InputScriptWriter& Check(const std::string& name, const std::string& dumpPrefix = "");
    InputScriptWriter& Exit();
    InputScriptWriter& Comment(const std::string& text);

    const std::string& Text() const { return m_text; }
    int Now() const { return m_now; }

private:
    InputScriptWriter& Line(const std::string& rest);

    std::string m_text;
    int m_now = 0;
};

} // namespace kvwriters
