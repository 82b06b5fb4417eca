/*
 * Builds the script as one growing string, with m_now holding the time that the next event will
 * carry. Finger, key, shot, check and exit events go through Line, which stamps that time;
 * capture, after and comment lines are appended without one. Methods return the writer so that
 * calls can be chained in script order.
 */
#include "writers/InputScriptWriter.h"

namespace kvwriters {

namespace {

std::string finger(const char* verb, int id, int x, int y) {
    return std::string(verb) + " " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y);
}

} // namespace

InputScriptWriter& InputScriptWriter::Line(const std::string& rest) {
    m_text += std::to_string(m_now) + " " + rest + "\n";
    return *this;
}

InputScriptWriter& InputScriptWriter::Capture(const std::string& name) {
    m_text += "capture " + name + "\n";
    return *this;
}

InputScriptWriter& InputScriptWriter::After(int stateKind, int withinMs) {
    m_text += "after " + std::to_string(stateKind) + " " + std::to_string(withinMs) + "\n";
    // Without the reset, the next event would still carry the time added up before this line.
    m_now = 0;
    return *this;
}

InputScriptWriter& InputScriptWriter::Wait(int ms) {
    // A negative wait counts as zero, so times never run backwards between two "after" lines.
    m_now += ms > 0 ? ms : 0;
    return *this;
}

InputScriptWriter& InputScriptWriter::Down(int id, int x, int y) { return Line(finger("down", id, x, y)); }
InputScriptWriter& InputScriptWriter::Move(int id, int x, int y) { return Line(finger("move", id, x, y)); }
InputScriptWriter& InputScriptWriter::Up(int id, int x, int y) { return Line(finger("up", id, x, y)); }

// Started at 100 with the default hold, this writes down at 100 and up at 220, and leaves the
// clock at 240. It uses finger 0, as Drag does.
InputScriptWriter& InputScriptWriter::Tap(int x, int y, int holdMs) {
    Down(0, x, y);
    Wait(holdMs);
    Up(0, x, y);
    return Wait(20);
}

InputScriptWriter& InputScriptWriter::Drag(int x0, int y0, int x1, int y1, int steps) {
    if (steps < 1)
        steps = 1;
    Down(0, x0, y0);
    for (int i = 1; i <= steps; ++i) {
        Wait(20);
        // Multiplying before dividing keeps the integer steps even and makes the last move land
        // exactly on the end: 0 to 100 in 15 steps gives 6 first and 100 last.
        Move(0, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    Wait(20);
    Up(0, x1, y1);
    return Wait(20);
}

InputScriptWriter& InputScriptWriter::Key(int keySym) { return Line("key " + std::to_string(keySym)); }
InputScriptWriter& InputScriptWriter::Shot(const std::string& name) { return Line("shot " + name); }

InputScriptWriter& InputScriptWriter::Check(const std::string& name, const std::string& dumpPrefix) {
    return Line("check " + name + (dumpPrefix.empty() ? "" : " " + dumpPrefix));
}

InputScriptWriter& InputScriptWriter::Exit() { return Line("exit"); }

InputScriptWriter& InputScriptWriter::Comment(const std::string& text) {
    m_text += "# " + text + "\n";
    return *this;
}

} // namespace kvwriters
