// A turn's commands message built and read back field by field through the
// packet builder, beside a memcpy of the same bytes out and back: what the
// byte-order work costs over moving the bytes.
#include "Multiplayer/CMessageWalker.h"
#include "Multiplayer/GamePacket.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/UDPPacket.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A busy turn: 40 commands, each a kind, a player, an entity, a target
// and a point (24 bytes).
const int kCommands = 40;

// Returns the message's length, or -1 if the packet reports an error. After the type come the
// turn, the count and 24 bytes per command, 960 for the 40; parse must read the same widths in the
// same order.
int build(quarn::u8* buffer, int turn) {
    UDPPacket packet(buffer, mp::MAX_DATAGRAM_SIZE);
    packet.InitMessageType(mp::MP_MESSAGE_COMMANDS);
    packet.addInt(turn);
    packet.addShort(kCommands);
    for (int i = 0; i < kCommands; ++i) {
        packet.addByte(static_cast<quarn::u8>(i % 17));
        packet.addByte(static_cast<quarn::u8>(i % 4));
        packet.addShort(static_cast<quarn::u16>(i));
        packet.addInt(1000 + i);
        packet.addInt(turn * 4 + i);
        packet.addFloat(12.5f * i);
        packet.addFloat(-3.25f * i);
        packet.addInt(i);
    }
    // The size is set once the last field is in, and the length is read only after packing.
    packet.setMessageSize();
    packet.packMessage();
    return packet.isPacketError() ? -1 : packet.getMessageLen();
}

// Walks the messages behind the header and sums the turn and the commands' fields, so that those
// reads have a use. With turn 1, command 1 adds 1 + 1 + 1 + 1001 + 5 + 12 - 3 + 1 = 1019; the
// casts cut 12.5 and -3.25 towards zero.
quarn::s32 parse(quarn::u8* datagram, int length) {
    CMessageWalker walker(datagram, length, mp::HEADER_SIZE);
    quarn::s32 sum = 0;
    while (walker.next() == CMessageWalker::STEP_MESSAGE) {
        GamePacket packet(const_cast<quarn::u8*>(walker.message()), walker.messageLength());
        // The byte and the short ahead of the turn are read only to get past them.
        packet.getByte();
        packet.getShort();
        sum += packet.getInt();
        const int count = packet.getShort();
        for (int i = 0; i < count; ++i) {
            sum += packet.getByte();
            sum += packet.getByte();
            sum += packet.getShort();
            sum += packet.getInt();
            sum += packet.getInt();
            sum += static_cast<quarn::s32>(packet.getFloat());
            sum += static_cast<quarn::s32>(packet.getFloat());
            sum += packet.getInt();
        }
        if (packet.isPacketError())
            return -1;
    }
    return sum;
}

void BM_CommandsBuildAndParse(benchmark::State& state) {
    std::vector<quarn::u8> buffer(mp::MAX_DATAGRAM_SIZE);
    int turn = 0;
    for (auto _ : state) {
        const int length = build(buffer.data(), ++turn);
        benchmark::DoNotOptimize(parse(buffer.data(), length));
    }
    // One more build, outside the timed loop, just for the length, which is the same for any turn.
    state.SetBytesProcessed(state.iterations() * build(buffer.data(), 0));
}
BENCHMARK(BM_CommandsBuildAndParse);

void BM_CommandsMemcpyOutAndBack(benchmark::State& state) {
    std::vector<quarn::u8> message(mp::MAX_DATAGRAM_SIZE);
    const int length = build(message.data(), 1);
    std::vector<quarn::u8> wire(mp::MAX_DATAGRAM_SIZE);
    std::vector<quarn::u8> back(mp::MAX_DATAGRAM_SIZE);
    for (auto _ : state) {
        std::memcpy(wire.data(), message.data(), static_cast<size_t>(length));
        // Makes the compiler treat the first copy as observed, so it cannot be merged with the
        // second.
        benchmark::ClobberMemory();
        std::memcpy(back.data(), wire.data(), static_cast<size_t>(length));
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_CommandsMemcpyOutAndBack);

} // namespace
