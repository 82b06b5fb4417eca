#pragma once

// A test helper that records what the game's log (CGameLog) writes, with the
// questions CCaptureLogger answers for the engine's log. The game's log
// writes to standard output, so this captures it (through GoogleTest) from
// construction until the first question; clear() starts over. One capture
// at a time.

#include "quarn/core/ILogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class CGameLogCapture {
public:
    struct SEntry {
        quarn::ELOG_LEVEL level;
        std::string text;
    };

    CGameLogCapture() { start(); }
    ~CGameLogCapture() { stop(); }
    CGameLogCapture(const CGameLogCapture&) = delete;
    CGameLogCapture& operator=(const CGameLogCapture&) = delete;

    const std::vector<SEntry>& entries() {
        stop();
        return m_entries;
    }
    void clear() {
        stop();
        m_entries.clear();
        start();
    }
    // True when some line at the level ("ERROR: ", "WARNING: ", or plain for
    // information) contains the text.
    bool contains(const char* text, quarn::ELOG_LEVEL level) { return find(text, &level); }
    // True when some line at any level contains the text.
    bool contains(const char* text) { return find(text, nullptr); }

private:
    bool find(const char* text, const quarn::ELOG_LEVEL* level) {
        for (const SEntry& e : entries())
            if ((!level || e.level == *level) && e.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    void start() {
        testing::internal::CaptureStdout();
        m_capturing = true;
    }
    void stop() {
        if (!m_capturing)
            return;
        m_capturing = false;
        const std::string output = testing::internal::GetCapturedStdout();
        size_t begin = 0;
        while (begin < output.size()) {
            size_t end = output.find('\n', begin);
            if (end == std::string::npos)
                end = output.size();
            add(output.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    void add(const std::string& line) {
        static const struct {
            const char* prefix;
            quarn::ELOG_LEVEL level;
        } kPrefixes[] = {{"ERROR: ", quarn::ELL_ERROR}, {"WARNING: ", quarn::ELL_WARNING}};
        for (const auto& p : kPrefixes)
            if (line.compare(0, std::strlen(p.prefix), p.prefix) == 0) {
                m_entries.push_back(SEntry{p.level, line.substr(std::strlen(p.prefix))});
                return;
            }
        m_entries.push_back(SEntry{quarn::ELL_INFORMATION, line});
    }

    bool m_capturing = false;
    std::vector<SEntry> m_entries;
};
