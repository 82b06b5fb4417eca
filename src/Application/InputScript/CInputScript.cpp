/*
 * Turns a script's text into an ordered event list, or into nothing plus a reason. Parse cuts the
 * text into lines, strips comments and hands what is left to ParseLine, which splits it into
 * words, checks them against the class's bounds and appends at most one event. The two share a
 * running time, passed by reference, that keeps times from going back within a block. A non-empty
 * reason is what Parse takes as failure; it then adds the line number and clears everything read
 * so far.
 */
#include "Application/InputScript/CInputScript.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// A whole decimal number within [low, high].
bool readNumber(const std::string& word, long low, long high, int& out) {
    if (word.empty() || word.size() > 12)
        return false;
    // strtol reports overflow through errno but does not clear it on success, so a value left by
    // an earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // The end pointer must reach the end of the word: "12ab" stops at "a" and is refused instead
    // of being read as 12.
    if (errno != 0 || end != word.c_str() + word.size() || value < low || value > high)
        return false;
    // Written only on success, so a caller's default survives when the word is refused.
    out = int(value);
    return true;
}

// Splits at any run of white space, so tabs separate words too and the carriage return of a CRLF
// line disappears.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

} // namespace

bool CInputScript::IsPlainName(const std::string& name) {
    // With slashes outside the allowed set and a leading dot refused, a name such as ".." or
    // "../a" cannot lead out of the script's folder.
    if (name.empty() || name.size() > MAX_NAME || name[0] == '.')
        return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

bool CInputScript::Parse(const std::string& text, std::string& error) {
    m_events.clear();
    m_capture.clear();
    if (text.size() > MAX_BYTES) {
        error = "longer than " + std::to_string(MAX_BYTES) + " bytes";
        return false;
    }
    int number = 0;
    int lastTime = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // Steps over the newline. For a last line without one this lands past the text's size,
        // which ends the loop.
        at = end + 1;
        ++number;
        std::string why;
        // The length is taken before the comment is cut off, so a long comment counts towards the
        // limit as well.
        if (line.size() > MAX_LINE)
            why = "longer than " + std::to_string(MAX_LINE) + " characters";
        else if (m_events.size() >= MAX_EVENTS)
            why = "more than " + std::to_string(MAX_EVENTS) + " events";
        if (why.empty()) {
            // The cut is made at the first "#" wherever it stands, even inside a word, so neither
            // a name nor a dump prefix can contain one.
            const size_t comment = line.find('#');
            if (comment != std::string::npos)
                line.erase(comment);
            ParseLine(line, number, lastTime, why);
        }
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            m_events.clear();
            m_capture.clear();
            return false;
        }
    }
    return true;
}

bool CInputScript::ParseLine(const std::string& line, int number, int& lastTime, std::string& why) {
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return true;
    SInputEvent event;
    event.line = number;
    if (w[0] == "capture") {
        // A second capture line before the first event passes too and replaces the name.
        if (w.size() != 2 || !IsPlainName(w[1]))
            why = "capture takes one plain file name";
        else if (!m_events.empty())
            why = "capture comes before the first event";
        else
            m_capture = w[1];
        return why.empty();
    }
    if (w[0] == "after") {
        event.kind = SInputEvent::AFTER;
        // The default stands unless a third word overwrites it: "after 3" waits up to 60000 ms,
        // "after 3 500" up to 500 ms.
        event.timeMs = DEFAULT_WAIT_MS;
        if (w.size() < 2 || w.size() > 3 || !readNumber(w[1], 0, 1000, event.id) ||
            (w.size() == 3 && !readNumber(w[2], 1, MAX_TIME_MS, event.timeMs))) {
            why = "after takes a state kind (0-1000) and a wait of 1-" + std::to_string(MAX_TIME_MS) + " ms";
            return false;
        }
        // The lines below count from a new moment, so a time lower than the one before the block
        // is valid again: "900 key 13", "after 3", "0 exit" is accepted.
        lastTime = 0;
        m_events.push_back(event);
        return true;
    }
    if (!readNumber(w[0], 0, MAX_TIME_MS, event.timeMs)) {
        why = "\"" + w[0].substr(0, 32) + "\" is neither a directive nor a time of 0-" + std::to_string(MAX_TIME_MS) +
              " ms";
        return false;
    }
    // Equal times pass, so several events can share one millisecond and keep the order of their
    // lines.
    if (event.timeMs < lastTime) {
        why = "time " + std::to_string(event.timeMs) + " ms comes before the line above's " + std::to_string(lastTime);
        return false;
    }
    const std::string verb = w.size() > 1 ? w[1] : "";
    if (verb == "down" || verb == "move" || verb == "up") {
        event.kind = verb == "down" ? SInputEvent::DOWN : verb == "move" ? SInputEvent::MOVE : SInputEvent::UP;
        // The word count is tested first; only then may the words behind the verb be indexed.
        if (w.size() != 5 || !readNumber(w[2], 0, MAX_FINGER, event.id) ||
            !readNumber(w[3], 0, MAX_COORDINATE - 1, event.x) || !readNumber(w[4], 0, MAX_COORDINATE - 1, event.y))
            why = verb + " takes a finger (0-" + std::to_string(MAX_FINGER) + ") and a pixel (0-" +
                  std::to_string(MAX_COORDINATE - 1) + ")";
    } else if (verb == "key") {
        event.kind = SInputEvent::KEY;
        if (w.size() != 3 || !readNumber(w[2], 0, 0xFFFF, event.id))
            why = "key takes a key symbol (0-65535)";
    } else if (verb == "shot") {
        event.kind = SInputEvent::SHOT;
        if (w.size() != 3 || !IsPlainName(w[2]))
            why = "shot takes one plain file name";
        else
            event.name = w[2];
    } else if (verb == "check") {
        event.kind = SInputEvent::CHECK;
        // The prefix is bounded in length but not in characters, because it is compared with dump
        // lines and does not name a file.
        if (w.size() < 3 || w.size() > 4 || !IsPlainName(w[2]) || (w.size() == 4 && w[3].size() > MAX_NAME))
            why = "check takes a plain name and an optional dump prefix";
        else {
            event.name = w[2];
            event.prefix = w.size() == 4 ? w[3] : "";
        }
    } else if (verb == "exit") {
        event.kind = SInputEvent::EXIT;
        if (w.size() != 2)
            why = "exit takes nothing";
    } else {
        why = "unknown event \"" + verb.substr(0, 32) + "\"";
    }
    if (!why.empty())
        return false;
    lastTime = event.timeMs;
    m_events.push_back(event);
    return true;
}
