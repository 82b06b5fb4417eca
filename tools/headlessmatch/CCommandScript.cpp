/*
 * Turns script text into a list of move orders sorted by tick. Load reads a file and hands its
 * text to Parse, which splits each line into five fields and checks them through the small parsers
 * above it. One bad line discards the whole script, so a match never runs on part of one.
 */
#include "CCommandScript.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Whole-number text of an int in range, nothing after it.
bool ParseInt(const std::string& text, long low, long high, int& out) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // For "12x" the end pointer stops at the x, and for "abc" it stays on the a, so both are
    // refused. errno catches a value too large for a long.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

bool ParseCoordinate(const std::string& text, float& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // Text such as "nan", "inf" or an overflowing "1e99" parses, but is not finite.
    if (*end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool ParseTargets(const std::string& text, CCommandScript::SMoveOrder& order) {
    static const std::string PLAYER = "player:";
    if (text.compare(0, PLAYER.size(), PLAYER) == 0)
        return ParseInt(text.substr(PLAYER.size()), 1, 127, order.playerId);
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        int id = 0;
        // "1,,2" is refused for its empty item, while "1,2," passes because getline yields nothing
        // after the last comma.
        if (!ParseInt(item, 1, 0x7FFFFFFF, id))
            return false;
        order.ids.push_back(id);
    }
    return !order.ids.empty();
}

} // namespace

bool CCommandScript::Parse(const std::string& text) {
    m_orders.clear();
    std::stringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::stringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (fields.empty())
            continue;
        SMoveOrder order;
        const char* reason = nullptr;
        // The count is tested first because the later branches index up to fields[4].
        if (fields.size() != 5)
            reason = "an order has five fields";
        else if (!ParseInt(fields[0], 1, 0x7FFFFFFF, order.tick))
            reason = "the tick is not a number from 1 up";
        else if (fields[1] != "move" && fields[1] != "attack")
            reason = "the orders are \"move\" and \"attack\"";
        else if (!ParseTargets(fields[2], order))
            reason = "the units are neither player:<id> nor a list of ids";
        else if (!ParseCoordinate(fields[3], order.x) || !ParseCoordinate(fields[4], order.y))
            reason = "the point is not two numbers";
        order.attack = fields.size() == 5 && fields[1] == "attack";
        if (reason) {
            CGameLog::error("Command script line %d refused: %s", number, reason);
            m_orders.clear();
            return false;
        }
        m_orders.push_back(order);
    }
    // The match runner walks the list with one forward index and stops at the first later tick, so
    // an unsorted order would be held back by those before it. Ticks 30, 10, 10 become 10, 10, 30.
    std::stable_sort(m_orders.begin(), m_orders.end(),
                     [](const SMoveOrder& a, const SMoveOrder& b) { return a.tick < b.tick; });
    return true;
}

bool CCommandScript::Load(const std::string& path) {
    m_orders.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        CGameLog::error("Command script %s cannot be read", path.c_str());
        return false;
    }
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, n);
    // fread returns 0 both at the end and on an error, so the stream is asked which it was before
    // it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        CGameLog::error("Command script %s cannot be read", path.c_str());
        return false;
    }
    return Parse(text);
}
