/*
 * Repeats Kernel on a pthread until m_stop is set; m_hasThread tells Stop whether there is a
 * thread to join.
 */
#include "Online/KestrelThread.h"

#include "Online/KestrelApi.h"

int KestrelThread::Start() {
    if (m_hasThread)
        return -1;
    if (Prepare() < 0)
        return -1;
    // Both flags are set before the thread exists, as it may test m_stop at once and leave without
    // calling Kernel.
    m_stop.store(false);
    m_running.store(true);
    if (pthread_create(&m_thread, nullptr, &KestrelThread::ThreadMain, this) != 0) {
        m_stop.store(true);
        m_running.store(false);
        return -1;
    }
    m_hasThread = true;
    return 0;
}

int KestrelThread::Stop() {
    // The exchange lets only the first Stop after a Start reach the join and Finish.
    if (m_stop.exchange(true))
        return 0;
    int result = 0;
    if (m_hasThread) {
        if (pthread_join(m_thread, nullptr) != 0)
            result = -1;
        m_hasThread = false;
    }
    Finish();
    return result;
}

bool KestrelThread::IsCurrectThreadRunning() const {
    return m_hasThread && m_running.load();
}

void* KestrelThread::ThreadMain(void* self) {
    static_cast<KestrelThread*>(self)->Run();
    return nullptr;
}

void KestrelThread::Run() {
    KS_DEBUG_OUT("PthredSelf: %d\n", static_cast<int>(pthread_self() & 0x7FFFFFFF));
    while (!m_stop.load())
        Kernel();
    m_running.store(false);
}
