#pragma once

#include "../Terrain/AsciiGrid.h"

#include "support/sim/MatchFixture.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <memory>
#include <string>
#include <vector>

// A match on a small ASCII map whose host builds the match's own orders:
// players 1 and 2, walking units of a 50-unit half size that step 66 world
// units a tick, each holding a slot of the tick's collision snapshot.
class ActionMatchTest : public MatchFixture {
protected:
    enum { TICK = 66 };

    void SetUp() override {
        MatchFixture::SetUp();
        host.realActions = true;
        game->AddPlayer(1, 0, 0);
        game->AddPlayer(2, 0, 0);
        game->SetMainPlayerId(1, false);
        game->m_lastTickLength = TICK;
        movement.maxSpeed = 1.f;
        walker.hitPoints = 100;
        walker.footprint = 0.5f;
        walker.movement = &movement;
    }

    void BuildGrid(const std::vector<std::string>& rows) {
        grid.reset(new terraintest::AsciiGrid(rows));
        ASSERT_EQ(0, game->InitTerrain(short(grid->width), short(grid->height), grid->flags.data(),
                                       grid->heights.data(), grid->bounds));
        terrain = game->m_terrain;
    }
    void BuildOpenGrid(int side = 16) { BuildGrid(std::vector<std::string>(size_t(side), std::string(size_t(side), '.'))); }

    quarn::core::vector2df At(int x, int y) const { return terrain->GetTileCentre(x, y); }

    ManagedPtr<Entity> Spawn(const quarn::core::vector2df& at, int owner = 1, quarn::u32 kinds = 1u << EEK_UNIT,
                             const UnitProps* props = nullptr) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        spawn.position = quarn::core::vector3df(at.X, at.Y, 0.f);
        spawn.props = props ? props : &walker;
        spawn.halfSize = 50;
        ManagedPtr<Entity> e = game->m_entityManager->CreateEntity(0, spawn);
        const float* b = terrain->GetBounds();
        e->UpdateMicroTile(at.X - b[0], at.Y - b[1]);
        if (e->IsUnit() && e->m_layer == EML_GROUND) {
            const int slot = game->m_unitSnapshotCount++;
            e->m_snapshotIndex = slot;
            game->m_entityManager->SetSnapshotHandle(slot, e);
            game->m_unitSnapshot[slot] = {at.X, at.Y, float(e->m_microX), float(e->m_microY), e->m_microHalfSize};
        }
        return e;
    }

    // Gives the unit a move order the way commands do.
    void MoveTo(const ManagedPtr<Entity>& unit, const quarn::core::vector2df& to) {
        ASSERT_TRUE(unit->IssueMoveAction(*game->m_entityManager, to, true, nullptr));
    }

    // One logic tick: the players' upkeep (which opens their path budgets),
    // then every entity.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            for (GamePlayer* player : game->m_players)
                player->Update(*game, TICK);
            game->m_entityManager->Update(TICK);
        }
    }

    GamePlayer& Player(int id) { return *game->GetPlayerById(id, false); }

    // Whether the unit's orders are down to its idle order, with the guard
    // that the idle order puts on top of it for every unit but workers.
    static bool IsBackToIdle(const ManagedPtr<Entity>& unit) {
        std::vector<int> types;
        for (const Action* a : unit->m_actions)
            types.push_back(a->GetType());
        return types == std::vector<int>{ACTION_IDLE} || types == std::vector<int>{ACTION_AGGRESSIVE, ACTION_IDLE};
    }

    std::unique_ptr<terraintest::AsciiGrid> grid;
    Terrain* terrain = nullptr;
    MovementProps movement;
    UnitProps walker;
};
