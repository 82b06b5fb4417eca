#pragma once

// A platform thread that calls Kernel again and again until Stop. Start,
// Stop and the destructor run on the owner's thread; Kernel on the thread.

#include <pthread.h>

#include <atomic>

class KestrelThread {
public:
    KestrelThread() = default;
    // The owner stops the thread first (a derived destructor does so).
    virtual ~KestrelThread() = default;
    KestrelThread(const KestrelThread&) = delete;
    KestrelThread& operator=(const KestrelThread&) = delete;

    // Prepare, then the thread: 0, or -1 when Prepare fails or no thread
    // could be made.
    int Start();
    // Ends the loop, waits for the thread and calls Finish: 0, or -1 when
    // the wait failed; 0 at once when it was not running.
    int Stop();
    bool IsCurrectThreadRunning() const;

protected:
    virtual int Prepare() = 0;
    virtual int Kernel() = 0;
    virtual int Finish() = 0;

private:
    static void* ThreadMain(void* self);
    void Run();

    pthread_t m_thread{};
    bool m_hasThread = false;
    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_running{false};
};
