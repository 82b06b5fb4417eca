#pragma once

#include "Multiplayer/SSocketAddress.h"

#include <cstddef>

// One IPv4 datagram socket of the transport. Non-blocking: nothing here
// waits except waitWritable, and that no longer than it is told. Failures
// come back with the system's error number (errno values); the transport
// decides what they mean. Main thread.
class IDatagramSocket {
public:
    enum E_WAIT { WAIT_READY, WAIT_TIMEOUT, WAIT_FAILED };
    enum E_RECEIVE { RECEIVE_DATAGRAM, RECEIVE_NOTHING, RECEIVE_FAILED };

    virtual ~IDatagramSocket() {}

    // Waits up to timeoutMs for room to send one datagram.
    virtual E_WAIT waitWritable(int timeoutMs, int& errorNumber) = 0;
    // Sends one datagram; false with errorNumber set when the system refused it.
    virtual bool sendTo(const SSocketAddress& to, const quarn::u8* bytes, std::size_t length, int& errorNumber) = 0;
    // Takes the oldest waiting datagram, cut to capacity bytes, into buffer
    // with its sender; RECEIVE_NOTHING when none waits. A datagram whose
    // sender is not an IPv4 address is a failed receive.
    virtual E_RECEIVE receiveFrom(quarn::u8* buffer, std::size_t capacity, std::size_t& length, SSocketAddress& from,
                                  int& errorNumber) = 0;
};
