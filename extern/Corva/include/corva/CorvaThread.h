#pragma once

#include "corva/Mutex.h"

#include <pthread.h>

namespace corva {

// A worker that calls its callback on a 30 ms budget: each cycle sleeps
// 30 ms minus the previous cycle's length minus the callback's own time,
// never less than 1 ms nor more than 15 ms.
//
// In manual mode no thread starts and Step runs one cycle on the caller's
// thread without sleeping, so that tests drive the library deterministically.
class CorvaThread {
public:
    typedef void (*Callback)(void* first, void* second);
    enum E_MODE { EM_THREADED, EM_MANUAL };
    enum { CADENCE_MS = 30, MIN_SLEEP_MS = 1, MAX_SLEEP_MS = 15, NAME_SIZE = 64 };

    // A null callback logs a fault and starts nothing; name null gives "CorvaThread".
    CorvaThread(Callback callback, void* first, void* second, const char* name, E_MODE mode = EM_THREADED);
    ~CorvaThread();
    CorvaThread(const CorvaThread&) = delete;
    CorvaThread& operator=(const CorvaThread&) = delete;

    // Clears both flags and joins the thread; never from the worker itself.
    void Stop();
    void SetUpdate(bool update);
    bool IsRunning();
    const char* GetName() const { return m_name; }

    // Manual mode: one cycle of the loop (callback when the update flag is
    // set); returns the sleep the thread would take. False run flag: -1.
    int Step();

    // Milliseconds one cycle sleeps after a callback from t0 to t1 (seconds)
    // when the previous cycle started at `previous`.
    static int CycleSleepMs(double previous, double t0, double t1);

    static void Sleep(unsigned ms);
    static pthread_t GetCurThreadId();

private:
    static void* ThreadBody(void* self);
    int RunCycle();

    Callback m_callback;
    void* m_first;
    void* m_second;
    Mutex m_lock; // guards the two flags
    bool m_update = false;
    bool m_run = false;
    double m_lastCycleStart = 0.0;
    char m_name[NAME_SIZE];
    pthread_t m_thread{};
    bool m_hasThread = false;
};

} // namespace corva
