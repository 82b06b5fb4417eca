#pragma once

#include "corva/CorvaMemory.h"
#include "corva/Mutex.h"

namespace corva {

struct ConsoleEntry {
    int level;
    CorvaString text;
};

// The library's log: messages are queued with a numbered level (1 faults,
// 2 errors, 3 content warnings, 4 corrected parameters, 5 traces) and written
// to standard output as "[CORVA W<level>] <text>" only by Flush, which the
// library calls after each assertion failure. Thread-safe.
class Console {
public:
    enum { MAX_LEVEL = 5, MAX_QUEUED = 1024, FORMAT_BUFFER = 2048, OUTPUT_BUFFER = 1024 };

    // Creates the console on first use; null when memory is exhausted.
    static Console* GetInstance();
    // Discards the queue without writing it; a later message makes a new console.
    static void DestroyInstance();

    // Queues one message; levels above 5 and messages past the 1024th are dropped.
    void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes out and removes every queued message, oldest first.
    void Flush();
    int GetQueuedCount();

    // Formats and writes at once: no queue, no level test, no lock.
    static void PrintStatic(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

    void SetColor(int) {}
    static int consoleGetColours() { return 0; }
    static void consoleSetColours(short) {}

    // Use GetInstance; public only so that CorvaNew can build it.
    Console();
    ~Console();

private:
    CorvaList<ConsoleEntry> m_queue;
    static Console* m_pInstance;
    static Mutex m_mutex;
};

// Queues a message on the console (created on demand).
void CorvaLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Queues "Assertion failed (<operation>:<line>): <text>" at level 1 and flushes.
void CorvaAssertFailed(const char* operation, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace corva
