/*
 * Steps through a datagram's messages one at a time, checking each against the bytes that remain
 * before handing it out. next moves m_position only once a whole message is accepted, so after an
 * error bytesLeft still counts from the message that failed. m_stopped keeps the first end or
 * error, which every later call returns.
 */
#include "Multiplayer/CMessageWalker.h"

#include "Multiplayer/MpProtocol.h"

using quarn::s32;
using quarn::u8;

namespace {

constexpr bool everyTypeHasALength() {
    for (int type = 1; type < mp::MP_MESSAGE_COUNT; ++type)
        if (mp::MP_MESSAGES_LENGTHS[type] <= 0)
            return false;
    return true;
}
// So the walk's null message is only a guard against a broken table.
static_assert(everyTypeHasALength(), "every message type has a length");

} // namespace

CMessageWalker::CMessageWalker(const u8* datagram, s32 length, s32 start)
    : m_datagram(datagram), m_length(length), m_position(start) {}

CMessageWalker::E_STEP CMessageWalker::next() {
    if (m_stopped != STEP_MESSAGE)
        return m_stopped;
    const s32 left = m_length - m_position;
    if (left <= 0) {
        // A datagram with no message at all is cut short, not finished.
        m_type = 0;
        m_messageLength = 1;
        m_stopped = m_walked ? STEP_END : STEP_INCOMPLETE;
        return m_stopped;
    }
    const u8* at = m_datagram + m_position;
    m_type = at[0];
    if (m_type == mp::MP_MESSAGE_NONE || m_type >= mp::MP_MESSAGE_COUNT)
        return m_stopped = STEP_INVALID_TYPE;
    s32 length = mp::MP_MESSAGES_LENGTHS[m_type];
    if (m_type == mp::MP_MESSAGE_COMMANDS) {
        if (left < mp::COMMANDS_PREFIX_SIZE) {
            m_messageLength = mp::COMMANDS_PREFIX_SIZE;
            return m_stopped = STEP_INCOMPLETE;
        }
        // The length bytes 00 05 give 5 plus the prefix as the whole length. The check of left
        // above has made sure that both bytes are there to read.
        length = ((static_cast<s32>(at[1]) << 8) | at[2]) + mp::COMMANDS_PREFIX_SIZE;
    }
    m_messageLength = length;
    if (left < length)
        return m_stopped = STEP_INCOMPLETE;
    if (length == 0)
        return m_stopped = STEP_NULL_MESSAGE;
    m_messageStart = m_position;
    m_walked = true;
    m_position += length;
    return STEP_MESSAGE;
}
