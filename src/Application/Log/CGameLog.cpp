/*
 * Formats printf-style messages. log, warning and error share write, which prints one prefixed
 * line to standard output, while debug goes to the engine's logger.
 */
#include "Application/Log/CGameLog.h"

#include "quarn/core/Printer.h"

#include <cstdio>

void CGameLog::debug(const char* format, ...) {
    // Without an installed logger debug messages are dropped; the other levels do not depend on
    // one.
    quarn::ILogger* logger = quarn::os::Printer::getLogger();
    if (!logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    logger->vlogf(quarn::ELL_DEBUG, format, arguments);
    va_end(arguments);
}

void CGameLog::log(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write("", format, arguments);
    va_end(arguments);
}

void CGameLog::warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write("WARNING: ", format, arguments);
    va_end(arguments);
}

void CGameLog::error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write("ERROR: ", format, arguments);
    va_end(arguments);
}

// Adds the newline itself, so formats need none. Ending the argument list remains the caller's
// task.
void CGameLog::write(const char* prefix, const char* format, va_list arguments) {
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, arguments);
    std::fputc('\n', stdout);
}
