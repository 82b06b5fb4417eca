#pragma once

#include "../Core/Terrain/AsciiGrid.h"

#include "support/GameDbWriter.h"
#include "support/GlobalStringTableWriter.h"
#include "support/TempDataDir.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"

#include "Gameplay/AI/AI_Action.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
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

// A match on a 32 x 32 open map with the match's own commander and orders,
// and a database of what computer players look for:
//   1 CommandCenter (trains Packbot)   2 Packbot (builds Factory, Gathering, Tokamak)
//   3 Factory (trains Tank, Gunner)     4 Tank (100 + 20)   5 Gunner (50 + 0)
//   6 Gathering (refinery)              7 Tokamak (energy building)
//   8 Mineral (field)                   9 EnergyNexus180 (energy spot)
//  10 Garrison (150 + 50, trains Gunner)      11 Megamite_unit (a refinery that walks)
//  12-14 EnergyNexus0, EnergyNexus90, EnergyNexus270 (the other spot orientations)
// and 30 researches (27 and 28 among them). Players 1, 2 (race 1) and 3
// start with 1000 + 1000 and a supply cap of 20; the computer player is 2.
class AIMatchTest : public ::testing::Test {
protected:
    enum { TICK = 66, AI = 2 };
    enum { T_ROBOT, T_HQ, T_WORKER, T_FACTORY, T_TANK, T_GUNNER, T_REFINERY, T_TOKAMAK, T_MINERAL, T_NEXUS180,
           T_GARRISON, T_MEGAMITE, T_NEXUS0, T_NEXUS90, T_NEXUS270, TEMPLATE_COUNT };
    enum { UNIQUE_BASE = 700, RESEARCH_COUNT = 30 };
    enum { CAT_BUILDING, CAT_RESOURCE, CAT_ENERGY_RESOURCE, CAT_UNIT, CAT_TURRET, CAT_FOLLOW_TERRAIN, CAT_GATHERER,
           CAT_ENERGY, CAT_GATHERING, CAT_OBJECTIVE, CAT_PROPS, CAT_INFANTRY, CAT_VEHICLE, CAT_AIR, CAT_HQ,
           CATEGORY_COUNT };

    void SetUp() override {
        ASSERT_TRUE(ResetSimulationStatics()) << "a match outlived the previous test";
        host.realCommander = true;
        host.realActions = true;
        game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        LoadDatabase();
        commander = host.scheduler;
        ASSERT_NE(nullptr, commander);
        for (int id : {1, 2, 3})
            game->AddPlayer(id, 1, id - 1);
        game->SetMainPlayerId(1, false);
        for (int id : {1, 2, 3})
            Player(id).SetResourcesValue(1000, 1000, 0, 20);
        game->m_lastTickLength = TICK;
        grid.reset(new terraintest::AsciiGrid(Rows()));
        ASSERT_EQ(0, game->InitTerrain(short(grid->width), short(grid->height), grid->flags.data(),
                                       grid->heights.data(), grid->bounds));
    }

    // The map, row 0 first ('#' blocked); open by default.
    virtual std::vector<std::string> Rows() const { return std::vector<std::string>(32, std::string(32, '.')); }

    void TearDown() override {
        delete game;
        Game::s_game = nullptr;
    }

    void LoadDatabase() {
        namespace gdb = kvtest::gdb;
        kvtest::GameDbWriter db;
        struct SType {
            const char* name;
            uint32_t categories;
            int minerals, energy, supply;
            bool unit;
        };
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
        for (const SType& t : types) {
            gdb::BuildStats stats;
            stats.minerals = t.minerals, stats.energy = t.energy, stats.supply = t.supply, stats.buildTime = 3000;
            db.buildStats(stats);
        }
        gdb::Movement ground;
        ground.maxSpeed = 5.f;
        db.movement(gdb::Movement()).movement(ground);
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            gdb::Unit u;
            u.typeName = Text(types[i].name);
            u.typeId = i, u.race = 1, u.hitPoints = 100, u.uniqueId = UNIQUE_BASE + i;
            u.buildStats = i, u.categoryMask = types[i].categories;
            u.movement = types[i].unit ? 1 : 0;
            u.footprint = types[i].unit ? 0.25f : 1.f;
            db.unit(u);
        }
        const char* categories[] = {"Building",           "Resource",  "EnergyResource",  "Unit",
                                    "Turret",             "FollowTerrain", "Gatherer Unit", "Energy Building",
                                    "Gathering Building", "Objective", "AttackableProps", "Infantery",
                                    "Vehicle",            "Air",       "HQ"};
        for (int n = 0; n < CATEGORY_COUNT; ++n) {
            gdb::Category category;
            category.name = Text(categories[n]);
            category.number = n;
            db.category(category);
        }
        for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind)
            db.command(CommandRecord(kind));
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
        for (int r = 0; r < RESEARCH_COUNT; ++r) {
            gdb::Research research;
            research.name = Text("research" + std::to_string(r));
            research.ownIndex = r;
            research.researcher = int16_t(T_HQ);
            research.levelCount = 1;
            research.purchaseByte = 1;
            db.research(research);
        }
        host.stringTable = m_strings.build();
        ASSERT_EQ(0, game->Load());
        const std::vector<uint8_t> file = db.build();
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), file.data(), file.size()));
        game->FinishLoadingTemplates(false);
    }

    // Command templates at their kind numbers, global, with the slots the effects read.
    kvtest::gdb::Command CommandRecord(int kind) {
        kvtest::gdb::Command command;
        command.name = Text(CommandCatalogue::GetName(kind));
        command.id = int16_t(kind);
        command.global = 1;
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
        for (const char* slot = slots; *slot; ++slot) {
            kvtest::gdb::CommandParam param;
            param.name = Text(std::string("p") + std::to_string(slot - slots));
            param.type = *slot == 'P' ? 5 : *slot == 'T' ? 1 : *slot == 'B' ? 9 : 4;
            param.hasDefault = param.type != 5;
            param.defaultBits = kind == CMD_SPAWN && slot - slots == 3 ? uint32_t(-1) : 0;
            command.params.push_back(param);
        }
        if (kind == CMD_SPAWN)
            command.resultType = CommandParamType::INTEGER;
        if (kind == CMD_RESEARCH)
            command.resultType = CommandParamType::BOOLEAN;
        return command;
    }

    // An entity placed as the level places one.
    ManagedPtr<Entity> Place(int typeId, int player, float x, float y) {
        CTemplateNONE placed =
            CTemplateNONE::ForEntity(0, quarn::core::vector3df(x, y, 0.f), player, UNIQUE_BASE + typeId);
        ManagedPtr<Entity> e = game->SpawnEntityWithGfx(&placed);
        EXPECT_TRUE(e);
        return e;
    }

    // The computer player of player 2, in its slot, with no actions.
    AI_Executor& Executor() {
        if (!game->m_aiExecutors[AI]) {
            AI_Executor* executor = AI_Executor::Create(game, AI, 1, 0, 0, -1);
            game->m_aiExecutors[AI] = executor;
        }
        return *static_cast<AI_Executor*>(game->m_aiExecutors[AI]);
    }

    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            game->m_time += TICK;
            game->Update(TICK);
        }
    }

    GamePlayer& Player(int id) { return *game->GetPlayerById(id, false); }

    typedef std::vector<unsigned char> Bytes;
    Bytes Saved(const std::function<void(RTSStream&)>& write) {
        {
            RTSStream out(RTSStream::MODE_WRITE, "section.svd");
            write(out);
            EXPECT_TRUE(out.Close());
        }
        return kvtest::readFile("data/section.svd");
    }
    // False when the read failed or left the stream in error.
    bool ReadBack(const Bytes& bytes, const std::function<bool(RTSStream&)>& read) {
        EXPECT_TRUE(kvtest::writeFile("data/section.svd", bytes));
        RTSStream in(RTSStream::MODE_READ, "section.svd");
        const bool ok = read(in);
        return ok && !in.HasError();
    }

    kvtest::TempDataDir dir;
    RecordingMatchHost host;
    Game* game = nullptr;
    Commander* commander = nullptr;
    std::unique_ptr<terraintest::AsciiGrid> grid;

private:
    uint32_t Text(const std::string& text) { return m_strings.addNext(text); }
    kvtest::GlobalStringTableWriter m_strings{1000};
};
