#pragma once

#include <cstdarg>

namespace quarn {

class ILogger;

// Level of a message and threshold of a logger.
enum ELOG_LEVEL {
    ELL_DEBUG = 0,
    ELL_INFORMATION = 1,
    ELL_WARNING = 2,
    ELL_ERROR = 3,
    ELL_NONE = 4
};

namespace os {

// The engine's logging facade. Leveled messages go to the installed logger
// (none by default, so they reach no output); print/vprint always write to
// standard output, followed by a newline.
class Printer {
public:
    static void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char* text, const char* detail, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void setLogLevel(ELOG_LEVEL level);
    static ELOG_LEVEL getLogLevel();
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vprint(const char* format, va_list arguments);

    static ILogger* Logger;
};

} // namespace os
} // namespace quarn
