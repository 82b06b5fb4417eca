/*
 * Admits several readers or one writer by polling: m_lock guards just the two counters, and a
 * waiter drops it and sleeps a millisecond between looks.
 */
#include "corva/AccessController.h"

#include <unistd.h>

namespace corva {

void AccessController::GetReadAccess() {
    for (;;) {
        m_lock.Lock();
        if (m_writer == 0)
            break;
        m_lock.Unlock();
        usleep(1000);
    }
    // The loop breaks with m_lock still held, so no writer can slip in between the test and the
    // count.
    ++m_readers;
    m_lock.Unlock();
}

void AccessController::ReleaseReadAccess() {
    MutexLock hold(m_lock);
    --m_readers;
}

void AccessController::GetWriteAccess() {
    for (;;) {
        m_lock.Lock();
        if (m_writer == 0 && m_readers == 0)
            break;
        m_lock.Unlock();
        usleep(1000);
    }
    m_writer = 1;
    m_lock.Unlock();
}

void AccessController::ReleaseWriteAccess() {
    MutexLock hold(m_lock);
    --m_writer;
}

int AccessController::GetReaderCount() {
    MutexLock hold(m_lock);
    return m_readers;
}

bool AccessController::IsWriteHeld() {
    MutexLock hold(m_lock);
    return m_writer != 0;
}

} // namespace corva
