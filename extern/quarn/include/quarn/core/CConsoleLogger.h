#pragma once

#include "quarn/core/ILogger.h"

#include <cstdio>

namespace quarn {

// Writes "level: text" lines to a stream (standard error by default) for
// messages at or above its threshold (information by default).
class CConsoleLogger : public ILogger {
public:
    explicit CConsoleLogger(ELOG_LEVEL threshold = ELL_INFORMATION, FILE* stream = stderr);

    ELOG_LEVEL getLogLevel() const override;
    void setLogLevel(ELOG_LEVEL level) override;
    void log(const char* text, ELOG_LEVEL level) override;
    void log(const char* text, const char* detail, ELOG_LEVEL level) override;
    void log(const wchar_t* text, const wchar_t* detail, ELOG_LEVEL level) override;
    void log(const wchar_t* text, ELOG_LEVEL level) override;
    void vlogf(ELOG_LEVEL level, const char* format, va_list arguments) override;

    // "debug", "information", "warning", "error" or "none".
    static const char* getLevelName(ELOG_LEVEL level);

private:
    bool accepts(ELOG_LEVEL level) const;

    ELOG_LEVEL m_threshold;
    FILE* m_stream;
};

} // namespace quarn
