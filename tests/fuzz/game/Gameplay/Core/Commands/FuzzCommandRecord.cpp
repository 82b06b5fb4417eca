// A command's wire record (multiplayer messages, replays, saved games) of
// arbitrary bytes read into the prototype its first byte names, as a peer's
// record is, then through the check a peer's command passes. A record that
// reads must be one our writer gives back byte for byte once re-read: the
// reader accepts nothing the writer could not have written.
#include "game/Gameplay/Core/FuzzMatch.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/PeerCommandCheck.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> record(const Command& command, quarn::u32 extraFlags) {
    std::vector<unsigned char> bytes(command.serialize(nullptr, 0, extraFlags));
    command.serialize(bytes.data(), (unsigned int)bytes.size(), extraFlags);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Commander& commander = kvfuzz::fuzzMatch().commander();
    const int kinds[] = {CMD_MOVE, CMD_ATTACK, CMD_SPAWN, CMD_RESEARCH, CMD_PATROL, CMD_SELECT, CMD_NOP};
    for (int kind : kinds) {
        Command* command = commander.GetStaticCommand(CommandCatalogue::GetName(kind), Command::FLAG_LOCAL_INPUT);
        if (!command)
            continue;
        command->SetPlayerId(2);
        command->SetTime(1385);
        command->Entities().AddEntity(16001).AddEntity(16002);
        if (quarn::core::vector3df* at = command->PositionValue(0))
            *at = quarn::core::vector3df(1800.f, -1800.f, 0.f);
        kvfuzz::writeSeed(std::string("record-") + command->GetName(), record(*command, Command::FLAG_MULTIPLAYER));
        // Over 127 bytes: the long size field.
        for (int id = 16003; id < 16040; ++id)
            command->Entities().AddEntity(id);
        kvfuzz::writeSeed(std::string("long-") + command->GetName(), record(*command, 0));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Commander& commander = kvfuzz::fuzzMatch().commander();
    Command::E_RECORD result;
    unsigned int recordSize = 0;
    Command* prototype = commander.Deserialize(data, (unsigned int)size, result, recordSize);
    if (!prototype)
        return 0;
    if (result != Command::RECORD_READ || recordSize > size)
        __builtin_trap();
    std::unique_ptr<Command> read(prototype->Clone());
    const std::vector<unsigned char> first = record(*read, 0);
    if (first.empty())
        __builtin_trap();
    Command* again = commander.Deserialize(first.data(), (unsigned int)first.size(), result, recordSize);
    if (!again || recordSize != first.size() || record(*again, 0) != first)
        __builtin_trap();
    PeerCommandCheck::Check(*read, read->GetPlayerId(), commander.Prototypes());
    return 0;
}
