// The console queues and prints later so that worker threads never write to
// standard output in normal operation; an assertion failure flushes the queue,
// which then shows everything that led up to it. Over-long texts are cut to
// the buffers rather than overrun them.
#include "corva/Console.h"

#include <cstdarg>
#include <cstdio>

namespace corva {

Console* Console::m_pInstance = nullptr;
Mutex Console::m_mutex;

namespace {
char s_formatBuffer[Console::FORMAT_BUFFER]; // touched only under m_mutex
}

Console::Console() { m_pInstance = this; }

Console::~Console() {
    MutexLock hold(m_mutex);
    if (m_pInstance == this)
        m_pInstance = nullptr;
    m_queue.clear();
}

Console* Console::GetInstance() {
    MutexLock hold(m_mutex);
    if (!m_pInstance)
        CorvaNew<Console>();
    return m_pInstance;
}

void Console::DestroyInstance() {
    Console* console = nullptr;
    {
        MutexLock hold(m_mutex);
        console = m_pInstance;
    }
    CorvaDelete(console);
}

void Console::Print(int level, const char* format, ...) {
    MutexLock hold(m_mutex);
    if (level > MAX_LEVEL || m_queue.size() >= MAX_QUEUED)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_formatBuffer, sizeof(s_formatBuffer), format, args);
    va_end(args);
    m_queue.push_back(ConsoleEntry{level, CorvaString(s_formatBuffer)});
}

void Console::Flush() {
    MutexLock hold(m_mutex);
    char line[OUTPUT_BUFFER];
    while (!m_queue.empty()) {
        const ConsoleEntry& entry = m_queue.front();
        std::snprintf(line, sizeof(line), "[CORVA W%d] %s", entry.level, entry.text.c_str());
        std::printf("%s", line);
        m_queue.pop_front();
    }
    std::fflush(stdout);
}

int Console::GetQueuedCount() {
    MutexLock hold(m_mutex);
    return static_cast<int>(m_queue.size());
}

void Console::PrintStatic(int level, const char* format, ...) {
    char text[OUTPUT_BUFFER - 32]; // room for the prefix, so the line is never cut twice
    char line[OUTPUT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::snprintf(line, sizeof(line), "[CORVA W%d] %s", level, text);
    std::printf("%s", line);
}

void CorvaLog(int level, const char* format, ...) {
    Console* console = Console::GetInstance();
    if (!console)
        return;
    char text[Console::FORMAT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    console->Print(level, "%s", text);
}

void CorvaAssertFailed(const char* operation, int line, const char* format, ...) {
    Console* console = Console::GetInstance();
    if (!console)
        return;
    char text[Console::FORMAT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    console->Print(1, "Assertion failed (%s:%d): %s", operation, line, text);
    console->Flush();
}

} // namespace corva
