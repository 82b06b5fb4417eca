/*
 * Gives player tests a loaded match to work on. SetUp registers each name in the string table,
 * builds the database records around the returned numbers, and only then loads the game, reads the
 * finished file into its database and adds the players. The enum values double as template and
 * research ids, so tests look things up with them directly. Spawn builds on the same ids, taking a
 * unit's properties from the loaded templates.
 */
#pragma once

#include "support/GameDbWriter.h"
#include "support/GlobalStringTableWriter.h"
#include "support/sim/MatchFixture.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A match whose database holds a small tech tree, read from a file the
// fixture writer builds; player 0 (local) and player 1, both of race 1.
//
// Templates: 0 Robot (a placeholder: 0 names no requirement), 1 CommandCenter,
// 2 Packbot (supply 2), 3 Gathering, 4 Eschaton_build (limit 1),
// 5 Eschaton_building_no_top, 6 Factory (needs a finished command centre
// and research 5), 7 Tank (needs Eschaton_build), 8 Limited (limit 3),
// 9 Forbidden (limit -1), 10 Mineral.
// Researches 0 to 63 of three levels, each level costing 100 minerals and
// 50 energy; research 3 unlocks command 1, research 4 is forbidden, research
// 5 has one level.
class PlayerMatchTest : public MatchFixture {
protected:
    // The values must keep the order of the names array in SetUp, because the loop there uses one
    // index for both the name and the typeId. TEMPLATE_COUNT comes out as 11 and has to stay last.
    enum {
        T_COMMAND_CENTER = 1, T_PACKBOT, T_GATHERING, T_ESCHATON, T_ESCHATON_NO_TOP, T_FACTORY, T_TANK, T_LIMITED,
        T_FORBIDDEN, T_MINERAL, TEMPLATE_COUNT
    };
    enum { RESEARCH_COUNT = 64, R_UNLOCKS_COMMAND = 3, R_FORBIDDEN = 4, R_ONE_LEVEL = 5 };

    void SetUp() override {
        MatchFixture::SetUp();
        kvtest::GameDbWriter db;
        kvtest::gdb::BuildStats none, level, centre, worker;
        level.minerals = 100;
        level.energy = 50;
        centre.minerals = 400;
        worker.minerals = 50;
        worker.supply = 2;
        // Later records refer to these by position in the order added: none is 0, level 1, centre
        // 2 and worker 3. Reordering the chain would quietly give units and research levels other
        // costs.
        db.buildStats(none).buildStats(level).buildStats(centre).buildStats(worker);
        const char* names[] = {"Robot", "CommandCenter", "Packbot", "Gathering", "Eschaton_build",
                               "Eschaton_building_no_top", "Factory", "Tank", "Limited", "Forbidden", "Mineral"};
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            kvtest::gdb::Unit u;
            u.typeName = Text(names[i]);
            u.typeId = i;
            u.race = 1;
            u.hitPoints = 100;
            u.uniqueId = 500 + i;
            // The limit is 1 for template 4, 3 for template 8, -1 for template 9 and 0 for the
            // rest.
            u.limit = i == T_ESCHATON ? 1 : i == T_LIMITED ? 3 : i == T_FORBIDDEN ? -1 : 0;
            u.buildStats = i == T_COMMAND_CENTER ? 2 : i == T_PACKBOT ? 3 : 0;
            db.unit(u);
        }
        for (int16_t id : {0, 1}) {
            kvtest::gdb::Command c;
            c.name = Text(id == 0 ? "CmdA" : "CmdB");
            c.id = id;
            db.command(c);
        }
        for (int r = 0; r < RESEARCH_COUNT; ++r) {
            kvtest::gdb::Research research;
            research.name = Text("Research" + std::to_string(r));
            research.ownIndex = r;
            research.researcher = T_COMMAND_CENTER;
            research.levelCosts[0] = research.levelCosts[1] = research.levelCosts[2] = 1;
            research.levelCount = r == R_ONE_LEVEL ? 1 : 3;
            research.unlocksCommand = r == R_UNLOCKS_COMMAND ? 1 : 0;
            research.limit = r == R_FORBIDDEN ? -1 : 0;
            db.research(research);
        }
        // The lists share one entry format but not one meaning: those of kind 0x500 hold template
        // ids here, while the 0x50D list holds a research id. R_ONE_LEVEL in that list is
        // therefore research 5, not template 5.
        kvtest::gdb::TechTree factoryUnits, factoryResearch, tankUnits;
        factoryUnits.owner = factoryResearch.owner = T_FACTORY;
        factoryUnits.kind = 0x500;
        factoryUnits.entries = {0, T_COMMAND_CENTER};
        factoryResearch.kind = 0x50D;
        factoryResearch.entries = {R_ONE_LEVEL};
        tankUnits.owner = T_TANK;
        tankUnits.kind = 0x500;
        tankUnits.entries = {T_ESCHATON};
        db.techTree(factoryUnits).techTree(factoryResearch).techTree(tankUnits);

        // Built after the last Text call, so that the table holds each name the records point to,
        // and set before Load.
        host.stringTable = m_strings.build();
        ASSERT_EQ(0, game->Load());
        const std::vector<uint8_t> file = db.build();
        // A failed assertion here ends SetUp early, and GoogleTest then skips the test body.
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), file.data(), file.size()));
        game->FinishLoadingTemplates(false);
        ASSERT_EQ(TEMPLATE_COUNT, game->GetDatabase()->GetTemplateCount());
        ASSERT_EQ(RESEARCH_COUNT, game->GetDatabase()->Tech().GetResearchCount());
        game->AddPlayer(0, 1, 0);
        game->AddPlayer(1, 1, 1);
        game->SetMainPlayerId(0, false);
    }

    // The result is dereferenced unchecked, so id must be a player already added, here 0 or 1.
    GamePlayer& Player(int id) { return *game->GetPlayerById(id, true); }
    const UnitProps* Template(int typeId) { return game->GetDatabase()->FindTemplate(typeId); }

    // kinds: bits (1 << E_ENTITY_KIND).
    ManagedPtr<Entity> Spawn(int owner, int typeId, quarn::u32 kinds, const quarn::core::vector3df& at = {}) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        spawn.position = at;
        spawn.props = Template(typeId);
        return game->m_entityManager->CreateEntity(0, spawn);
    }

private:
    uint32_t Text(const std::string& text) { return m_strings.addNext(text); }

    kvtest::GlobalStringTableWriter m_strings{1000};
};
