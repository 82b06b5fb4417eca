/*
 * Writes log lines, each starting with the level's name, to a C stream and drops those below a
 * threshold. The log overloads and vlogf all ask accepts first, so a null stream or the level
 * ELL_NONE produces no output.
 */
#include "quarn/core/CConsoleLogger.h"

#include <string>

namespace quarn {

namespace {
// Wide texts are Latin-1 here; %ls would fail on them in the C locale.
std::string narrow(const wchar_t* text) {
    // Keeps the low eight bits of each character: 0xE9 is unchanged, while 0x20AC becomes 0xAC. A
    // null pointer gives an empty string.
    std::string out;
    for (; text && *text; ++text)
        out += (char)(unsigned char)((unsigned)*text & 0xFFu);
    return out;
}
} // namespace

// The stream is borrowed and must stay open for as long as messages are logged.
CConsoleLogger::CConsoleLogger(ELOG_LEVEL threshold, FILE* stream) : m_threshold(threshold), m_stream(stream) {}

ELOG_LEVEL CConsoleLogger::getLogLevel() const { return m_threshold; }

void CConsoleLogger::setLogLevel(ELOG_LEVEL level) { m_threshold = level; }

const char* CConsoleLogger::getLevelName(ELOG_LEVEL level) {
    switch (level) {
    case ELL_DEBUG:
        return "debug";
    case ELL_INFORMATION:
        return "information";
    case ELL_WARNING:
        return "warning";
    case ELL_ERROR:
        return "error";
    default:
        return "none";
    }
}

bool CConsoleLogger::accepts(ELOG_LEVEL level) const {
    // Levels compare by enum value, and the threshold itself passes: at ELL_WARNING, warnings are
    // still written.
    return m_stream && level != ELL_NONE && level >= m_threshold;
}

void CConsoleLogger::log(const char* text, ELOG_LEVEL level) {
    if (!accepts(level))
        return;
    // Null becomes an empty text because %s with a null pointer is undefined.
    std::fprintf(m_stream, "%s: %s\n", getLevelName(level), text ? text : "");
}

void CConsoleLogger::log(const char* text, const char* detail, ELOG_LEVEL level) {
    if (!accepts(level))
        return;
    std::fprintf(m_stream, "%s: %s: %s\n", getLevelName(level), text ? text : "", detail ? detail : "");
}

void CConsoleLogger::log(const wchar_t* text, const wchar_t* detail, ELOG_LEVEL level) {
    if (!accepts(level))
        return;
    std::fprintf(m_stream, "%s: %s: %s\n", getLevelName(level), narrow(text).c_str(), narrow(detail).c_str());
}

void CConsoleLogger::log(const wchar_t* text, ELOG_LEVEL level) {
    if (!accepts(level))
        return;
    std::fprintf(m_stream, "%s: %s\n", getLevelName(level), narrow(text).c_str());
}

// vfprintf uses up arguments, so a caller that needs them again must make a va_copy beforehand.
void CConsoleLogger::vlogf(ELOG_LEVEL level, const char* format, va_list arguments) {
    if (!accepts(level))
        return;
    std::fprintf(m_stream, "%s: ", getLevelName(level));
    std::vfprintf(m_stream, format, arguments);
    std::fputc('\n', m_stream);
}

} // namespace quarn
