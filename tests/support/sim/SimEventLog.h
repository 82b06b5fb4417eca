#pragma once

#include <algorithm>
#include <string>
#include <vector>

// What the recording doubles of a match's neighbours saw, in call order.
// Header-only: the doubles implement game interfaces, and the support
// library links nothing of the game.
class SimEventLog {
public:
    void Add(const std::string& event) { m_events.push_back(event); }
    const std::vector<std::string>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }

    int Count(const std::string& event) const {
        return (int)std::count(m_events.begin(), m_events.end(), event);
    }
    // Position of the first such event, -1 when there is none.
    int IndexOf(const std::string& event) const {
        std::vector<std::string>::const_iterator it = std::find(m_events.begin(), m_events.end(), event);
        return it == m_events.end() ? -1 : (int)(it - m_events.begin());
    }

private:
    std::vector<std::string> m_events;
};
