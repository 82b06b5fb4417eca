/*
 * Turns a state walk into text: opening a group extends a dotted prefix, each value becomes one
 * line behind that prefix, and closing the group cuts the prefix back. A separate comparison then
 * steps through two such texts together until a line differs.
 */
#include "Gameplay/Core/Sync/CStateDump.h"

#include <cinttypes>
#include <cstdio>

// Notes the prefix length before adding to it, so that OnEnd can cut it back whatever was added:
// "entity" with index 1003 adds "entity[1003].".
void CStateDump::OnBegin(const char* name, int64_t index) {
    m_openings.push_back(m_prefix.size());
    m_prefix += name;
    if (index != NO_INDEX) {
        char text[32];
        std::snprintf(text, sizeof(text), "[%" PRId64 "]", index);
        m_prefix += text;
    }
    m_prefix += '.';
}

void CStateDump::OnEnd() {
    if (m_openings.empty())
        return;
    m_prefix.resize(m_openings.back());
    m_openings.pop_back();
}

void CStateDump::Line(const char* name, const char* value) {
    m_text += m_prefix;
    m_text += name;
    m_text += " = ";
    m_text += value;
    m_text += '\n';
}

void CStateDump::OnInt(const char* name, int64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRId64, value);
    Line(name, text);
}

void CStateDump::OnFloat(const char* name, float value) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", (double)value);
    Line(name, text);
}

void CStateDump::OnText(const char* name, const std::string& text) {
    Line(name, ('"' + text + '"').c_str());
}

// The label is cut at 159 characters. Int leads on to OnInt, as a dump hands the base no digest.
void CStateDump::OnElement(const char* name, int64_t index, int64_t value) {
    char label[160];
    std::snprintf(label, sizeof(label), "%s[%" PRId64 "]", name, index);
    Int(label, value);
}

namespace {

// The line starting at pos and the position after it; "(end)" past the text.
std::string LineAt(const std::string& text, size_t& pos) {
    if (pos >= text.size())
        return "(end)";
    const size_t end = text.find('\n', pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    std::string line = text.substr(pos, stop - pos);
    // Steps over the newline. A last line without one leaves pos at size + 1, which the test above
    // also takes as the end.
    pos = stop + 1;
    return line;
}

} // namespace

std::string CStateDump::FirstDifference(const std::string& a, const std::string& b) {
    size_t pa = 0, pb = 0;
    for (size_t line = 1; pa < a.size() || pb < b.size(); ++line) {
        const std::string la = LineAt(a, pa);
        const std::string lb = LineAt(b, pb);
        if (la != lb)
            return "line " + std::to_string(line) + ": " + la + " | " + lb;
    }
    return std::string();
}
