// Datagrams of arbitrary bytes as a peer would send them: the message walk
// on its own, then the transport's whole receive path (header, reliable
// numbers, acknowledgements, transport messages, the ring) on a host or a
// client, with every received game message read back through the packet
// reader. Input: one option byte (bit 0: host), then datagrams, each a
// 16-bit little-endian length and its bytes.
#include "game/Multiplayer/CommsTestSupport.h"

#include "Multiplayer/CMessageWalker.h"
#include "Multiplayer/GamePacket.h"
#include "Multiplayer/UDPPacket.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace mptest;

const SSocketAddress kOwn{0x0A000001, 7891};
const SSocketAddress kPeer{0x0A000002, 40000};

// The length counts the type byte and alone fixes the size of the result: the quit seed passes 1
// and gets one byte back.
Bytes message(quarn::u8 type, int length, int number) {
    GamePacket packet(length);
    packet.addByte(type);
    packet.addInt(number);
    return Bytes(packet.getMessageBody(), packet.getMessageBody() + length);
}

// The length prefix covers header and messages, low byte first, as the target reads it: 300 bytes
// are written as 0x2C, 0x01.
void append(Bytes& input, const SDatagramHeader& header, const Bytes& messages) {
    const Bytes datagram = withHeader(header, messages);
    input.push_back(static_cast<quarn::u8>(datagram.size()));
    input.push_back(static_cast<quarn::u8>(datagram.size() >> 8));
    input.insert(input.end(), datagram.begin(), datagram.end());
}

// Needs at least HEADER_SIZE bytes, because the walk starts behind the header. Each message must
// be non-empty and end within the datagram.
void walkAlone(const quarn::u8* bytes, quarn::s32 length) {
    CMessageWalker walker(bytes, length, mp::HEADER_SIZE);
    while (walker.next() == CMessageWalker::STEP_MESSAGE)
        if (walker.messageLength() <= 0 || walker.message() + walker.messageLength() > bytes + length)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDatagramHeader reliable;
    reliable.reliable = true;
    SDatagramHeader acking;
    acking.highest = 1;
    acking.mask = 3;
    Bytes commands = {mp::MP_MESSAGE_COMMANDS, 0, 4, 0, 0, 0, 9};
    Bytes two = commands;
    two.push_back(mp::MP_MESSAGE_ACK);

    Bytes client(1, 0);
    append(client, SDatagramHeader(), message(mp::MP_MESSAGE_PING, 9, 0));
    append(client, reliable, commands);
    append(client, acking, {mp::MP_MESSAGE_ACK});
    kvfuzz::writeSeed("client.bin", client);

    Bytes host(1, 1);
    append(host, reliable, two);
    append(host, SDatagramHeader(), message(mp::MP_MESSAGE_DEVICE_DETAILS, 34, static_cast<int>(mp::GAME_KEY)));
    // The header object serves both reliable datagrams; the first is already in the input as
    // bytes, so the new number affects only the second.
    reliable.sequence = 1;
    append(host, reliable, message(mp::MP_MESSAGE_QUIT, 1, 0));
    kvfuzz::writeSeed("host.bin", host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool host = data[0] & 1;
    CFakeClock clock;
    clock.time = 1000;
    CRecordingServices services;
    Comms comms(services, clock);
    // Comms takes the services in its constructor, so the pointer back can be set only afterwards.
    services.comms = &comms;
    comms.SetLogPriority(Comms::LOG_ERROR + 1);
    std::unique_ptr<CScriptedSocket> owned(new CScriptedSocket);
    // The raw pointer is taken before ownership moves to comms, so that the loop below can still
    // fill the inbox.
    CScriptedSocket* socket = owned.get();
    comms.AttachSocket(std::move(owned), Comms::CONNECTION_LOCAL_WIFI, host);
    if (host)
        comms.AddDevice(peerRecord(kOwn, "host"));
    // A host has registered its own record before this one, so the peer's index is taken from the
    // call rather than assumed.
    const int peer = comms.AddDevice(peerRecord(kPeer));
    comms.Connected(peer);
    comms.EnterGame();
    // Something for acknowledgements to remove.
    for (int i = 0; i < 40; ++i) {
        Bytes bytes = datagram({mp::MP_MESSAGE_KICK});
        comms.PutMessageInQueue(bytes.data(), static_cast<quarn::s32>(bytes.size()), peer, true, false);
    }

    size_t at = 1;
    while (at + 2 <= size && comms.IsDeviceKnown(peer)) {
        // A length beyond the input is cut to what is left: 500 declared with 20 bytes remaining
        // gives 20. The loop condition guarantees both length bytes, so the subtraction can't
        // wrap.
        const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        const Bytes bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if (bytes.size() >= static_cast<size_t>(mp::HEADER_SIZE))
            walkAlone(bytes.data(), static_cast<quarn::s32>(bytes.size()));
        socket->inbox.push_back(SDatagram{kPeer, bytes});
        // Time moves on by 0 to 511 depending on the datagram's length (600 bytes give 88), so the
        // same input replays with the same timing.
        clock.time += length % 512;
        comms.update();
        quarn::s32 messageLength = 0;
        int device = -1;
        // Empties the queue after each update; whatever comes out must name the peer and have a
        // length from 1 to MAX_MESSAGES_SIZE.
        while (quarn::u8* received = comms.RecvData(messageLength, device)) {
            if (device != peer || messageLength <= 0 || messageLength > mp::MAX_MESSAGES_SIZE)
                __builtin_trap();
            GamePacket packet(received, messageLength);
            while (!packet.isPacketFinished() && !packet.isPacketError())
                packet.getByte();
        }
        // Forty messages were queued before the first datagram, so a longer queue would mean that
        // receiving had added to it.
        if (comms.GetSentQueueLength(peer) > 40)
            __builtin_trap();
    }
    return 0;
}
