/*
 * Writes a sound pack as XML text, section by section. The uids of the four numbered tables are
 * checked first, because each section's opening tag needs its highest uid before any slot is
 * written. Each slot then becomes one self-closing element, built attribute by attribute. The
 * document grows in a local string and is handed over only at the end, so a refusal leaves the
 * caller's text as it was.
 */
#include "writers/SoundPackWriter.h"

#include <cstdio>
#include <set>

namespace kvwriters {
namespace {

// Returns false in every case, so a caller can store the reason and refuse in one statement; a
// null error drops the reason.
bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

// Attribute text with the XML escapes; false on a control byte.
bool escaped(const std::string& text, std::string& out) {
    out.clear();
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the test below. The
        // cast lets UTF-8 sequences through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20)
            return false;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return true;
}

// Fixed text for reals, so that the same pack gives the same bytes on every
// machine.
std::string real(float value) {
    char text[32];
    // Six significant digits hide the rounding that widening a float exposes: 0.1f is written as
    // "0.1".
    std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(value));
    return text;
}

// Collects one element's attributes in call order. The tag stays open in m_text; close() returns
// the finished line without changing it.
class CElement {
public:
    explicit CElement(const char* name) : m_text(std::string("<") + name) {}
    bool text(const char* name, const std::string& value) {
        // An empty value counts as success and adds nothing, so a false result means a control
        // byte and no other cause.
        if (value.empty())
            return true;
        std::string e;
        if (!escaped(value, e))
            return false;
        m_text += std::string(" ") + name + "=\"" + e + "\"";
        return true;
    }
    void number(const char* name, int value) { m_text += std::string(" ") + name + "=\"" + std::to_string(value) + "\""; }
    void realNumber(const char* name, float value) { m_text += std::string(" ") + name + "=\"" + real(value) + "\""; }
    std::string close() const { return m_text + "/>\n"; }

private:
    std::string m_text;
};

template <class T>
bool checkUids(const std::vector<T>& slots, const char* section, int& highest, std::string* error) {
    std::set<int> seen;
    // Stays -1 for an empty table, which gives the sounds and events a size of 0.
    highest = -1;
    for (const T& slot : slots) {
        // The set's insert reports whether the uid was new, so repeats are found in any order of
        // slots.
        if (slot.uid < 0 || !seen.insert(slot.uid).second)
            return fail(error, std::string(section) + ": uid " + std::to_string(slot.uid) + " is negative or repeated");
        if (slot.uid > highest)
            highest = slot.uid;
    }
    return true;
}

} // namespace

bool writeSoundPack(const SSoundPack& pack, std::string& xml, std::string* error) {
    int highSound, highGroup, highBank, highEvent;
    if (!checkUids(pack.sounds, "sounds", highSound, error) || !checkUids(pack.groups, "groups", highGroup, error) ||
        !checkUids(pack.banks, "banks", highBank, error) || !checkUids(pack.events, "events", highEvent, error))
        return false;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soundpack>\n";
    out += "<sounds size=\"" + std::to_string(highSound + 1) + "\">\n";
    for (const SSoundPack::SSound& s : pack.sounds) {
        CElement e("sound");
        e.number("uid", s.uid);
        e.number("bank", s.bank);
        e.number("group", s.group);
        e.number("priority", s.priority);
        // The result is ignored here because neither fixed word can be refused.
        e.text("loop", s.loop ? "yes" : "no");
        bool ok = e.text("label", s.label) && e.text("format", s.format) && e.text("loadingflags", s.loadingFlags) &&
                  e.text("filename", s.fileName);
        if (!ok)
            return fail(error, "sound " + std::to_string(s.uid) + ": a text holds a control byte");
        e.realNumber("refdistance", s.refDistance);
        if (s.maxDistance >= 0)
            e.realNumber("maxdistance", s.maxDistance);
        e.realNumber("basegain", s.baseGain);
        out += "  " + e.close();
    }
    // Groups 0 to 3 give size 3. An empty table would give -1, so it is raised to 0, the same size
    // a lone group 0 gets.
    out += "</sounds>\n<groups size=\"" + std::to_string(highGroup < 0 ? 0 : highGroup) + "\">\n";
    for (const SSoundPack::SGroup& g : pack.groups) {
        CElement e("group");
        e.number("uid", g.uid);
        e.text("pos3d", g.pos3d == 'y' ? "yes" : g.pos3d == 'r' ? "relative" : "no");
        if (!e.text("bus", g.bus) || !e.text("name", g.name))
            return fail(error, "group " + std::to_string(g.uid) + ": a text holds a control byte");
        out += "  " + e.close();
    }
    out += "</groups>\n<groupmasks>\n";
    for (const SSoundPack::SGroupMask& m : pack.groupMasks) {
        CElement e("groupmask");
        // The empty label needs its own test, since text() would accept it and leave the attribute
        // out.
        if (m.label.empty() || !e.text("label", m.label))
            return fail(error, "a group mask has no usable label");
        e.number("mask", m.mask);
        out += "  " + e.close();
    }
    out += "</groupmasks>\n<banks size=\"" + std::to_string(highBank < 0 ? 0 : highBank) + "\">\n";
    for (const SSoundPack::SBank& b : pack.banks) {
        CElement e("bank");
        e.number("uid", b.uid);
        e.number("maxplaybacks", b.maxPlaybacks);
        if (!e.text("name", b.name) || !e.text("behaviour", b.behaviour))
            return fail(error, "bank " + std::to_string(b.uid) + ": a text holds a control byte");
        out += "  " + e.close();
    }
    out += "</banks>\n<events size=\"" + std::to_string(highEvent + 1) + "\">\n";
    for (const SSoundPack::SEvent& v : pack.events) {
        CElement e("event");
        e.number("uid", v.uid);
        // The pool becomes one attribute with spaces between the uids: 3, 7 and 9 give "3 7 9". An
        // empty pool leaves the attribute out.
        std::string pool;
        for (size_t i = 0; i < v.pool.size(); ++i)
            pool += (i ? " " : "") + std::to_string(v.pool[i]);
        if (!e.text("label", v.label) || !e.text("type", v.type) || !e.text("value", pool))
            return fail(error, "event " + std::to_string(v.uid) + ": a text holds a control byte");
        // Withheld 2 and probability 80 give "2;80"; both numbers share one attribute, in this
        // order.
        e.text("params", std::to_string(v.withheld) + ";" + std::to_string(v.probability));
        out += "  " + e.close();
    }
    out += "</events>\n</soundpack>\n";
    xml = out;
    return true;
}

} // namespace kvwriters
