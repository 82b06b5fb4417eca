#pragma once

#include "quarn/core/IReferenceCounted.h"

#include <cstdarg>

namespace quarn {

// Level of a message and threshold of a logger.
enum ELOG_LEVEL {
    ELL_DEBUG = 0,
    ELL_INFORMATION = 1,
    ELL_WARNING = 2,
    ELL_ERROR = 3,
    ELL_NONE = 4
};

// A log sink. Filtering is the logger's business: a message reaches the
// output when its level is at least the logger's threshold.
class ILogger : public IReferenceCounted {
public:
    virtual ELOG_LEVEL getLogLevel() const = 0;
    virtual void setLogLevel(ELOG_LEVEL level) = 0;
    virtual void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    // text plus a detail such as a file name.
    virtual void log(const char* text, const char* detail, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void log(const wchar_t* text, const wchar_t* detail, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void vlogf(ELOG_LEVEL level, const char* format, va_list arguments) = 0;

    void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list arguments;
        va_start(arguments, format);
        vlogf(level, format, arguments);
        va_end(arguments);
    }
};

} // namespace quarn
