/*
 * Calls a callback over and over at a pace set by CADENCE_MS, either on a worker pthread or one
 * step at a time from the owner. The constructor arms the loop and, unless the mode is manual,
 * starts the worker, which alternates RunCycle with a sleep until Stop clears m_run. Both modes
 * share RunCycle, which returns the next sleep time, or -1 once stopped. m_lock guards the run and
 * update flags, and the callback runs without it.
 */
#include "corva/CorvaThread.h"

#include "corva/Console.h"
#include "corva/CorvaTime.h"

#include <cstring>
#include <unistd.h>

namespace corva {

CorvaThread::CorvaThread(Callback callback, void* first, void* second, const char* name, E_MODE mode)
    : m_callback(callback), m_first(first), m_second(second) {
    std::strncpy(m_name, name ? name : "CorvaThread", NAME_SIZE - 1);
    m_name[NAME_SIZE - 1] = '\0';
    if (!callback) {
        CorvaAssertFailed("CorvaThread", __LINE__, "No callback defined, no thread created\n");
        return;
    }
    m_update = true;
    m_run = true;
    if (mode == EM_MANUAL)
        return;
    if (pthread_create(&m_thread, nullptr, &CorvaThread::ThreadBody, this) != 0) {
        CorvaLog(1, "Error in Creating thread\n\n");
        MutexLock hold(m_lock);
        m_run = false;
        return;
    }
    m_hasThread = true;
}

CorvaThread::~CorvaThread() { Stop(); }

// The join comes after the lock is let go, because the worker needs that lock in RunCycle to see
// the stop. A second call finds m_hasThread false and skips the join, so the destructor may follow
// an explicit Stop.
void CorvaThread::Stop() {
    {
        MutexLock hold(m_lock);
        m_update = false;
        m_run = false;
    }
    if (m_hasThread) {
        pthread_join(m_thread, nullptr);
        m_hasThread = false;
    }
}

void CorvaThread::SetUpdate(bool update) {
    MutexLock hold(m_lock);
    m_update = update;
}

bool CorvaThread::IsRunning() {
    MutexLock hold(m_lock);
    return m_run;
}

// A 20 ms gap since the previous start and 5 ms of work give CADENCE_MS - 25, then clamped to the
// two sleep limits.
int CorvaThread::CycleSleepMs(double previous, double t0, double t1) {
    // 64-bit: on the first cycle previous is 0 and the gap is the whole epoch.
    const long long wait = CADENCE_MS - static_cast<long long>((t0 - previous) * 1000.0) -
                           static_cast<long long>((t1 - t0) * 1000.0);
    if (wait > MAX_SLEEP_MS)
        return MAX_SLEEP_MS;
    return wait < MIN_SLEEP_MS ? MIN_SLEEP_MS : static_cast<int>(wait);
}

int CorvaThread::RunCycle() {
    bool update = false;
    {
        MutexLock hold(m_lock);
        if (!m_run)
            return -1;
        update = m_update;
    }
    const double t0 = _GetTime();
    if (update)
        m_callback(m_first, m_second);
    const double t1 = _GetTime();
    const double previous = m_lastCycleStart;
    m_lastCycleStart = t0;
    return CycleSleepMs(previous, t0, t1);
}

int CorvaThread::Step() {
    if (m_hasThread)
        return -1; // the worker owns the loop
    return RunCycle();
}

void* CorvaThread::ThreadBody(void* self) {
    CorvaThread* thread = static_cast<CorvaThread*>(self);
    for (;;) {
        const int sleepMs = thread->RunCycle();
        if (sleepMs < 0)
            break;
        Sleep(static_cast<unsigned>(sleepMs));
    }
    return nullptr;
}

void CorvaThread::Sleep(unsigned ms) { usleep(ms * 1000); }

pthread_t CorvaThread::GetCurThreadId() { return pthread_self(); }

} // namespace corva
