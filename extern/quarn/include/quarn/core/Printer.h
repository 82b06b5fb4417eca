#pragma once

#include "quarn/core/ILogger.h"

#include <cstdarg>

namespace quarn {
namespace os {

// The engine's logging facade. Leveled messages go to the installed logger
// (none by default, so they reach no output) unchanged, whatever the level;
// print/vprint always write to standard output, followed by a newline.
class Printer {
public:
    static void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char* text, const char* detail, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const wchar_t* text, const wchar_t* detail, ELOG_LEVEL level = ELL_INFORMATION);
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void setLogLevel(ELOG_LEVEL level);
    // ELL_NONE without a logger.
    static ELOG_LEVEL getLogLevel();
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vprint(const char* format, va_list arguments);

    // Installs the logger (null removes it) and returns the one it replaces.
    // Printer holds no reference: whoever installs a logger keeps it alive
    // and puts the previous one back before dropping it.
    static ILogger* setLogger(ILogger* logger);
    // The installed logger, null by default.
    static ILogger* getLogger() { return Logger; }

private:
    static ILogger* Logger;
};

} // namespace os
} // namespace quarn
