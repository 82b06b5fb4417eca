#pragma once

#include <cstdarg>

// The game's log: one line per message on standard output, the plain text,
// "WARNING: " or "ERROR: " before it. The engine's leveled messages reach
// the same stream through the console logger that KVGame installs, so the
// two stay in order. Main thread; writing never allocates.
class CGameLog {
public:
    // A developer's detail: the engine's log at its debug level, so the
    // installed logger's threshold decides (the program's shows none).
    static void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "<text>\n"
    static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "WARNING: <text>\n"
    static void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "ERROR: <text>\n"
    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    static void write(const char* prefix, const char* format, va_list arguments);
};
