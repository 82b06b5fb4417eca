#pragma once

#include "quarn/core/quarnTypes.h"

// The framing of the messages behind a datagram's header: each one is a
// type byte 1 to 25 and a body whose total length comes from the length
// table, except the commands message, whose u16 (big-endian) behind the
// type byte counts the bytes after it. The walk never reads outside the
// datagram: a datagram with nothing behind its header, or a message cut
// short, is incomplete. Lengths are computed in 32 bits, so no message is
// ever of length 0 and a commands length of 0xFFFD is simply too long.
class CMessageWalker {
public:
    // The outcome of a step; the errors carry the transport's error codes.
    enum E_STEP {
        STEP_MESSAGE = 0,
        STEP_END = 1,
        STEP_INVALID_TYPE = 18,
        STEP_INCOMPLETE = 19,
        STEP_NULL_MESSAGE = 20,
    };

    // Walks bytes [start, length) of a datagram.
    CMessageWalker(const quarn::u8* datagram, quarn::s32 length, quarn::s32 start);

    // The next message, the end, or the error that ends the walk (an error
    // repeats on every later call).
    E_STEP next();

    // The message of the last STEP_MESSAGE.
    const quarn::u8* message() const { return m_datagram + m_messageStart; }
    quarn::s32 messageLength() const { return m_messageLength; }
    int type() const { return m_type; }
    // For the error's log line: the bytes left where the walk stopped.
    quarn::s32 bytesLeft() const { return m_length - m_position; }

private:
    const quarn::u8* m_datagram;
    quarn::s32 m_length;
    quarn::s32 m_position;
    quarn::s32 m_messageStart = 0;
    quarn::s32 m_messageLength = 0;
    int m_type = 0;
    bool m_walked = false;
    E_STEP m_stopped = STEP_MESSAGE;
};
