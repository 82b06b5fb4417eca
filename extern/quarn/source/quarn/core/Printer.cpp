/*
 * Forwards log calls to one process-wide logger, held as a plain pointer that setLogger swaps
 * without touching any reference count. While no logger is installed, the log calls do nothing.
 * print and vprint bypass the logger and write straight to stdout.
 */
#include "quarn/core/Printer.h"

#include <cstdio>

namespace quarn {
namespace os {

ILogger* Printer::Logger = 0;

// Hands back the logger it replaces, so that a caller can reinstall it later; passing null turns
// logging off.
ILogger* Printer::setLogger(ILogger* logger) {
    ILogger* previous = Logger;
    Logger = logger;
    return previous;
}

void Printer::log(const char* text, ELOG_LEVEL level) {
    if (Logger)
        Logger->log(text, level);
}

void Printer::log(const char* text, const char* detail, ELOG_LEVEL level) {
    if (Logger)
        Logger->log(text, detail, level);
}

void Printer::log(const wchar_t* text, ELOG_LEVEL level) {
    if (Logger)
        Logger->log(text, level);
}

void Printer::log(const wchar_t* text, const wchar_t* detail, ELOG_LEVEL level) {
    if (Logger)
        Logger->log(text, detail, level);
}

void Printer::logf(const char* format, ...) {
    if (!Logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    Logger->vlogf(ELL_INFORMATION, format, arguments);
    va_end(arguments);
}

void Printer::logf(ELOG_LEVEL level, const char* format, ...) {
    if (!Logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    Logger->vlogf(level, format, arguments);
    va_end(arguments);
}

void Printer::setLogLevel(ELOG_LEVEL level) {
    if (Logger)
        Logger->setLogLevel(level);
}

ELOG_LEVEL Printer::getLogLevel() {
    // Without a logger the answer is ELL_NONE, which assertionFailed compares with ELL_ERROR to
    // choose between the logger and stderr.
    return Logger ? Logger->getLogLevel() : ELL_NONE;
}

void Printer::print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprint(format, arguments);
    va_end(arguments);
}

void Printer::vprint(const char* format, va_list arguments) {
    std::vprintf(format, arguments);
    // The newline is added here, so callers pass their text without one.
    std::fputc('\n', stdout);
}

} // namespace os
} // namespace quarn
