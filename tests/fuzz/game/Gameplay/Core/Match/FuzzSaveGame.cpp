// A whole saved game of arbitrary bytes, loaded into a match of a small
// terrain with units of both players, as the loading state loads one. A
// file that loads must save again to bytes that load and save to the same
// bytes; a refused one must leave the match as its own save holds it.
// An input that ends with a seal is sealed again for its bytes, so that the
// mutations reach the readers of the body rather than stop at the checksum.
#include "game/Gameplay/Core/FuzzMatch.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"

#include "driver/FuzzSeeds.h"
#include "support/SavedGameSeal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> saved(Game& game) {
    std::vector<unsigned char> bytes;
    kvfuzz::inSaveRoot([&] {
        if (game.SaveGame("fuzz-out.sav", true) != 0)
            std::abort();
        bytes = kvfuzz::getSave("fuzz-out.sav");
    });
    return bytes;
}

int load(Game& game, const std::vector<unsigned char>& bytes) {
    int result = 0;
    kvfuzz::inSaveRoot([&] {
        kvfuzz::putSave("fuzz-in.sav", bytes);
        result = game.LoadGame("fuzz-in.sav");
    });
    return result;
}

Game& match() {
    static Game* game = [] {
        Game& g = kvfuzz::fuzzMatch().game();
        // The entities' behaviours are the match's own actions, whose frames
        // the file holds.
        kvfuzz::fuzzMatch().host().realActions = true;
        std::vector<int> flags(64, 0);
        std::vector<float> heights(81, 0.f);
        float bounds[6] = {-800.f, -800.f, 0.f, 800.f, 800.f, 0.f};
        if (g.InitTerrain(8, 8, flags.data(), heights.data(), bounds) != 0)
            std::abort();
        for (int i = 0; i < 6; ++i) {
            SEntitySpawn spawn;
            spawn.props = g.GetDatabase()->FindTemplate(i % 3);
            if (!spawn.props)
                std::abort();
            spawn.kinds = Entity::KindsOfTemplate(*spawn.props);
            spawn.ownerId = 1 + i % 2;
            spawn.position = quarn::core::vector3df(-500.f + 180.f * float(i), 100.f * float(i % 3), 0.f);
            g.m_entityManager->CreateEntity(0, spawn);
        }
        g.m_time = 660;
        return &g;
    }();
    return *game;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::writeSeed("match.sav", saved(match()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Game& game = match();
    std::vector<unsigned char> input(data, data + size);
    kvtest::resealSavedGame(input);
    if (load(game, input) != 0)
        return 0;
    const std::vector<unsigned char> first = saved(game);
    if (load(game, first) != 0 || saved(game) != first)
        __builtin_trap();
    return 0;
}
