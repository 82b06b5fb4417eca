#pragma once

// A test helper that records what reaches the engine's log. Header-only on
// purpose: the support library links no engine code, and the tests that use
// it link quarn_core anyway. It installs itself as the Printer's logger for
// its lifetime.

#include "quarn/core/ILogger.h"
#include "quarn/core/Printer.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace quarn {

// Records every message it is given as "level: text" (threshold debug by
// default), for tests that check what was logged.
class CCaptureLogger : public ILogger {
public:
    struct SEntry {
        ELOG_LEVEL level;
        std::string text;
    };

    explicit CCaptureLogger(ELOG_LEVEL threshold = ELL_DEBUG, bool install = true)
        : m_threshold(threshold), m_previous(0), m_installed(install) {
        if (install)
            m_previous = os::Printer::setLogger(this);
    }
    ~CCaptureLogger() override {
        if (m_installed && os::Printer::getLogger() == this)
            os::Printer::setLogger(m_previous);
    }

    ELOG_LEVEL getLogLevel() const override { return m_threshold; }
    void setLogLevel(ELOG_LEVEL level) override { m_threshold = level; }
    void log(const char* text, ELOG_LEVEL level) override { add(level, text ? text : ""); }
    void log(const char* text, const char* detail, ELOG_LEVEL level) override {
        add(level, std::string(text ? text : "") + ": " + (detail ? detail : ""));
    }
    void log(const wchar_t* text, const wchar_t* detail, ELOG_LEVEL level) override {
        add(level, narrow(text) + ": " + narrow(detail));
    }
    void log(const wchar_t* text, ELOG_LEVEL level) override { add(level, narrow(text)); }
    void vlogf(ELOG_LEVEL level, const char* format, va_list arguments) override {
        char buffer[2048];
        std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        add(level, buffer);
    }

    const std::vector<SEntry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

    // True when some message at the level contains the text.
    bool contains(const char* text, ELOG_LEVEL level) const {
        for (const SEntry& e : m_entries)
            if (e.level == level && e.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // True when some message at any level contains the text.
    bool contains(const char* text) const {
        for (const SEntry& e : m_entries)
            if (e.text.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    void add(ELOG_LEVEL level, const std::string& text) {
        if (level < m_threshold || level == ELL_NONE)
            return;
        m_entries.push_back(SEntry{level, text});
    }
    static std::string narrow(const wchar_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out += (char)(unsigned char)(*text & 0xFF);
        return out;
    }

    ELOG_LEVEL m_threshold;
    ILogger* m_previous;
    bool m_installed;
    std::vector<SEntry> m_entries;
};

} // namespace quarn
