// The commander's section of a saved game (its pending commands and the
// numbered groups) of arbitrary bytes, read as a load reads it. A section
// that loads must save again to bytes that load and save to the same bytes.
#include "game/Gameplay/Core/FuzzMatch.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> saved(const Commander& commander) {
    return kvfuzz::writeSave([&](RTSStream& out) { out << commander; });
}

bool load(Commander& commander, const std::vector<unsigned char>& bytes) {
    bool loaded = false;
    kvfuzz::readSave(bytes, [&](RTSStream& in) {
        in >> commander;
        loaded = !in.HasError();
    });
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Game& game = kvfuzz::fuzzMatch().game();
    Commander& commander = kvfuzz::fuzzMatch().commander();
    kvfuzz::writeSeed("empty.sav", saved(commander));
    for (int player = 1; player <= 2; ++player) {
        Command* move = commander.GetStaticCommand(CommandCatalogue::GetName(CMD_MOVE), Command::FLAG_LOCAL_INPUT);
        if (!move)
            std::abort();
        move->SetPlayerId(player);
        move->Entities().AddEntity(16000 + player);
        // Two records, one of them of the long size form.
        commander.Input(*move, true);
        for (int id = 16010; id < 16050; ++id)
            move->Entities().AddEntity(id);
        commander.Input(*move, true);
    }
    EntityList group;
    group.AddEntity(16001).AddEntity(16002);
    commander.SetSelectionList(1, &group);
    commander.SetSelectionList(99, &group);
    game.m_time += 66;
    kvfuzz::writeSeed("pending.sav", saved(commander));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Commander& commander = kvfuzz::fuzzMatch().commander();
    if (!load(commander, std::vector<unsigned char>(data, data + size)))
        return 0;
    const std::vector<unsigned char> first = saved(commander);
    if (!load(commander, first) || saved(commander) != first)
        __builtin_trap();
    return 0;
}
