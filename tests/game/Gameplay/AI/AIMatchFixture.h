/*
 * Writes a small game database record by record, loads it, and gives tests of the computer player
 * a match to run in. The records refer to each other by number, so the template enum, the table in
 * LoadDatabase() and the order of writing have to agree. Derived fixtures change the world through
 * the virtual functions, chiefly DescribeResearch(), which sees each research before it is
 * written. On top of the match, Executor() supplies the computer player on demand, and ReadBack()
 * sends saved bytes through a real file into a reader.
 */
#pragma once

#include "../Core/Commands/CommanderMatchFixture.h"

#include "support/GameDbWriter.h"
#include "support/sim/RecordingMatchHost.h"

#include "Gameplay/AI/AI_Action.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A match of three players (see CommanderMatchTest) with a database of what
// computer players look for:
//   1 CommandCenter (trains Packbot)   2 Packbot (builds Factory, Gathering, Tokamak)
//   3 Factory (trains Tank, Gunner)     4 Tank (100 + 20)   5 Gunner (50 + 0)
//   6 Gathering (refinery)              7 Tokamak (energy building)
//   8 Mineral (field)                   9 EnergyNexus180 (energy spot)
//  10 Garrison (150 + 50, trains Gunner)      11 Megamite_unit (a refinery that walks)
//  12-14 EnergyNexus0, EnergyNexus90, EnergyNexus270 (the other spot orientations)
// and 30 researches (27 and 28 among them). The computer player is 2.
class AIMatchTest : public CommanderMatchTest<RecordingMatchHost> {
protected:
    // Serves both as the player's id and as the index into m_aiExecutors.
    enum { AI = 2 };
    // The values are the template ids in the database and the indices into the types table. A new
    // one goes before TEMPLATE_COUNT, with its row at the same place in the table; a forgotten row
    // would be filled with zeros and a null name.
    enum { T_ROBOT, T_HQ, T_WORKER, T_FACTORY, T_TANK, T_GUNNER, T_REFINERY, T_TOKAMAK, T_MINERAL, T_NEXUS180,
           T_GARRISON, T_MEGAMITE, T_NEXUS0, T_NEXUS90, T_NEXUS270, TEMPLATE_COUNT };
    enum { RESEARCH_COUNT = 30 };

    int PlayerCount() const override { return 3; }
    // The researches, and what a test changes in each (researched at the
    // headquarters, one level, free unless a level cost names a template's
    // cost record).
    virtual int ResearchCount() const { return RESEARCH_COUNT; }
    // Runs once per research after the defaults are set and before the record is written, so
    // whatever an override changes wins over the defaults.
    virtual void DescribeResearch(int index, kvtest::gdb::Research& research) {
        (void)index;
        (void)research;
    }

    void LoadDatabase() override {
        namespace gdb = kvtest::gdb;
        kvtest::GameDbWriter db;
        struct SType {
            const char* name;
            uint32_t categories;
            int minerals, energy, supply;
            bool unit;
        };
        // Row i describes template i, so the rows must keep the order of the T_ enum. The numbers
        // are minerals, energy and supply.
        const SType types[TEMPLATE_COUNT] = {
            {"Robot", 0, 0, 0, 0, false},
            {"CommandCenter", 1u << CAT_BUILDING | 1u << CAT_HQ, 400, 0, 0, false},
            {"Packbot", 1u << CAT_UNIT | 1u << CAT_GATHERER, 50, 0, 1, true},
            {"Factory", 1u << CAT_BUILDING, 150, 0, 0, false},
            {"Tank", 1u << CAT_UNIT, 100, 20, 2, true},
            {"Gunner", 1u << CAT_UNIT, 50, 0, 1, true},
            {"Gathering", 1u << CAT_BUILDING | 1u << CAT_GATHERING, 100, 0, 0, false},
            {"Tokamak", 1u << CAT_BUILDING | 1u << CAT_ENERGY, 100, 0, 0, false},
            {"Mineral", 1u << CAT_RESOURCE, 0, 0, 0, false},
            {"EnergyNexus180", 1u << CAT_ENERGY_RESOURCE, 0, 0, 0, false},
            {"Garrison", 1u << CAT_BUILDING, 150, 50, 0, false},
            {"Megamite_unit", 1u << CAT_UNIT, 100, 0, 1, true},
            {"EnergyNexus0", 1u << CAT_ENERGY_RESOURCE, 0, 0, 0, false},
            {"EnergyNexus90", 1u << CAT_ENERGY_RESOURCE, 0, 0, 0, false},
            {"EnergyNexus270", 1u << CAT_ENERGY_RESOURCE, 0, 0, 0, false},
        };
        // One cost record per template, in the same order, because the unit records below name
        // their cost record by the template's own number. Sharing or skipping a record here would
        // give every later template the wrong price.
        for (const SType& t : types) {
            gdb::BuildStats stats;
            stats.minerals = t.minerals, stats.energy = t.energy, stats.supply = t.supply, stats.buildTime = 3000;
            db.buildStats(stats);
        }
        WriteMovements(db);
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            gdb::Unit u;
            u.typeName = Text(types[i].name);
            // For T_TANK, which is 4, this gives type 4, unique id UNIQUE_BASE + 4 and cost record
            // 4 with 100 minerals, 20 energy and 2 supply; as a unit it gets movement 1 and a
            // footprint of 0.25.
            u.typeId = i, u.race = 1, u.hitPoints = 100, u.uniqueId = UNIQUE_BASE + i;
            u.buildStats = i, u.categoryMask = types[i].categories;
            u.movement = types[i].unit ? 1 : 0;
            u.footprint = types[i].unit ? 0.25f : 1.f;
            db.unit(u);
        }
        WriteCategories(db);
        // Each kind gets a record, even one without slots, since a gap would shift the numbers of
        // the kinds after it.
        for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind)
            db.command(CommandRecord(kind));
        // Slots count from 0 for each producer, so the worker's four buildings take 0 to 3.
        // T_GUNNER has two rows because both the factory and the garrison train it.
        const struct {
            int producer, slot, product;
        } made[] = {{T_HQ, 0, T_WORKER},        {T_WORKER, 0, T_FACTORY},  {T_WORKER, 1, T_REFINERY},
                    {T_WORKER, 2, T_TOKAMAK},   {T_WORKER, 3, T_GARRISON}, {T_FACTORY, 0, T_TANK},
                    {T_FACTORY, 1, T_GUNNER},   {T_GARRISON, 0, T_GUNNER}};
        for (const auto& entry : made) {
            gdb::TrainingBuild row;
            row.producer = int16_t(entry.producer), row.slot = row.homeSlot = int16_t(entry.slot);
            row.product = int16_t(entry.product), row.idWord = entry.product;
            db.trainingBuild(row);
        }
        // Asks the virtual function and not RESEARCH_COUNT, so that a derived fixture can write
        // more or fewer.
        for (int r = 0; r < ResearchCount(); ++r) {
            gdb::Research research;
            research.name = Text("research" + std::to_string(r));
            research.ownIndex = r;
            research.researcher = int16_t(T_HQ);
            research.levelCount = 1;
            research.purchaseByte = 1;
            DescribeResearch(r, research);
            db.research(research);
        }
        LoadWritten(db);
    }

    // Command templates at their kind numbers, global, with the slots the effects read.
    kvtest::gdb::Command CommandRecord(int kind) {
        // Each letter is one slot, in the order of the string: CMD_SPAWN has seven, CMD_BUILD two.
        // Kinds not named in the switch keep the empty string and have none.
        const char* slots = "";
        switch (kind) {
        case CMD_MOVE:
        case CMD_ATTACK_AREA:
        case CMD_GO_MINE:
            slots = "P";
            break;
        case CMD_SET_RALLY_POINT:
            slots = "PI";
            break;
        case CMD_TRAINING:
            slots = "TI";
            break;
        case CMD_RESEARCH:
        case CMD_REPAIR:
        case CMD_FOLLOW:
            slots = "I";
            break;
        case CMD_SPAWN:
            slots = "TPPIBII";
            break;
        case CMD_BUILD:
            slots = "TP";
            break;
        default:
            break;
        }
        kvtest::gdb::Command command = CommandWithSlots(kind, slots);
        // Only these two kinds have their result type set here; the others keep what
        // CommandWithSlots() gave them.
        if (kind == CMD_SPAWN)
            command.resultType = CommandParamType::INTEGER;
        if (kind == CMD_RESEARCH)
            command.resultType = CommandParamType::BOOLEAN;
        return command;
    }

    // The computer player of player 2, in its slot, with no actions.
    AI_Executor& Executor() {
        // Created on the first call and kept in the match's slot, so later calls return the same
        // executor with the actions added so far. The fixture itself never deletes it.
        if (!game->m_aiExecutors[AI]) {
            AI_Executor* executor = AI_Executor::Create(game, AI, 1, 0, 0, -1);
            game->m_aiExecutors[AI] = executor;
        }
        return *static_cast<AI_Executor*>(game->m_aiExecutors[AI]);
    }

    // False when the read failed or left the stream in error.
    bool ReadBack(const Bytes& bytes, const std::function<bool(RTSStream&)>& read) {
        // Written under data/ but opened by its bare name: both name the same file, so change them
        // together.
        EXPECT_TRUE(kvtest::writeFile("data/section.svd", bytes));
        RTSStream in(RTSStream::MODE_READ, "section.svd");
        // HasError() is asked after the reader has finished, so a reader that returns true over a
        // broken stream still counts as failed.
        const bool ok = read(in);
        return ok && !in.HasError();
    }
};
