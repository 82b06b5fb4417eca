/*
 * Records acknowledged turns as one byte each, entry i standing for turn m_base + i, and slides
 * the window when the run of marked entries from the base grows.
 */
#include "Multiplayer/CTurnWindow.h"

#include <algorithm>
#include <cstring>

using quarn::s32;

void CTurnWindow::Reset() {
    m_base = 0;
    m_highest = 0;
    std::memset(m_acknowledged, 0, sizeof m_acknowledged);
}

CTurnWindow::E_ACK CTurnWindow::Acknowledge(s32 turn, bool window) {
    m_highest = std::max(m_highest, turn);
    if (!window)
        return ACK_NEW;
    if (turn < m_base)
        return ACK_BELOW_BASE;
    const long long offset = static_cast<long long>(turn) - m_base;
    if (offset >= SIZE)
        return ACK_BEYOND_WINDOW;
    const E_ACK result = m_acknowledged[offset] ? ACK_TWICE : ACK_NEW;
    m_acknowledged[offset] = 1;
    int run = 0;
    while (run < SIZE && m_acknowledged[run])
        ++run;
    // The run's last turn stays as entry 0: with base 10 and turns 10 to 12 marked, run is 3, the
    // bytes move down by 2 and the base becomes 12.
    if (run > 1) {
        const int shift = run - 1;
        std::memmove(m_acknowledged, m_acknowledged + shift, SIZE - shift);
        std::memset(m_acknowledged + SIZE - shift, 0, shift);
        m_base += shift;
    }
    return result;
}

bool CTurnWindow::IsAcknowledged(s32 turn) const {
    if (turn < m_base)
        return true;
    const long long offset = static_cast<long long>(turn) - m_base;
    return offset < SIZE && m_acknowledged[offset] != 0;
}
