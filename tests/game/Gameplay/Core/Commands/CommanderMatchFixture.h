#pragma once

#include "../Terrain/AsciiGrid.h"

#include "support/GameDbWriter.h"
#include "support/GlobalStringTableWriter.h"
#include "support/TempDataDir.h"
#include "support/sim/SimStatics.h"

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

// What the match fixtures that write their own database share: a match on a
// 32 x 32 map (open unless Rows() says otherwise) with the match's own
// commander and orders, played through THost. Players 1 .. PlayerCount()
// (race 1) start with 1000 + 1000 and a supply cap of 20; player 1 is this
// device's. The fixture writes the database in LoadDatabase(), with the
// pieces here: the categories, the movements, the command slots and the load.
template <class THost>
class CommanderMatchTest : public ::testing::Test {
protected:
    enum { TICK = 66 };
    // Template i has the unique id UNIQUE_BASE + i.
    enum { UNIQUE_BASE = 700 };
    // Every category the kinds read, at its own number: one left out would
    // read as number 0 and give every building its kind.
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
        for (int id = 1; id <= PlayerCount(); ++id)
            game->AddPlayer(id, 1, id - 1);
        game->SetMainPlayerId(1, false);
        for (int id = 1; id <= PlayerCount(); ++id)
            Player(id).SetResourcesValue(1000, 1000, 0, 20);
        game->m_lastTickLength = TICK;
        grid.reset(new terraintest::AsciiGrid(Rows()));
        ASSERT_EQ(0, game->InitTerrain(short(grid->width), short(grid->height), grid->flags.data(),
                                       grid->heights.data(), grid->bounds));
    }

    void TearDown() override {
        delete game;
        Game::s_game = nullptr;
    }

    virtual int PlayerCount() const = 0;
    // The map, row 0 first ('#' blocked); open by default.
    virtual std::vector<std::string> Rows() const { return std::vector<std::string>(32, std::string(32, '.')); }
    // Writes the database and loads it through LoadWritten().
    virtual void LoadDatabase() = 0;

    // The categories, each at its number.
    void WriteCategories(kvtest::GameDbWriter& db) {
        const char* categories[] = {"Building",           "Resource",  "EnergyResource",  "Unit",
                                    "Turret",             "FollowTerrain", "Gatherer Unit", "Energy Building",
                                    "Gathering Building", "Objective", "AttackableProps", "Infantery",
                                    "Vehicle",            "Air",       "HQ"};
        for (int n = 0; n < CATEGORY_COUNT; ++n) {
            kvtest::gdb::Category category;
            category.name = Text(categories[n]);
            category.number = n;
            db.category(category);
        }
    }
    // Movement 0 stands still, movement 1 goes on the ground.
    static void WriteMovements(kvtest::GameDbWriter& db) {
        kvtest::gdb::Movement ground;
        ground.maxSpeed = 5.f;
        db.movement(kvtest::gdb::Movement()).movement(ground);
    }
    // A template for the kind, at the kind's index and global, with one
    // parameter a slot: 'P' a position, 'T' a template, 'B' a boolean, any
    // other an integer.
    kvtest::gdb::Command CommandWithSlots(int kind, const char* slots) {
        kvtest::gdb::Command command;
        command.name = Text(CommandCatalogue::GetName(kind));
        command.id = int16_t(kind);
        command.global = 1;
        for (const char* slot = slots; *slot; ++slot) {
            kvtest::gdb::CommandParam param;
            param.name = Text(std::string("p") + std::to_string(slot - slots));
            param.type = *slot == 'P' ? 5 : *slot == 'T' ? 1 : *slot == 'B' ? 9 : 4;
            param.hasDefault = param.type != 5;
            // No group by default: the unit goes into no list.
            param.defaultBits = kind == CMD_SPAWN && slot - slots == 3 ? uint32_t(-1) : 0;
            command.params.push_back(param);
        }
        return command;
    }
    // Loads the written database into the match.
    void LoadWritten(kvtest::GameDbWriter& db) {
        host.stringTable = m_strings.build();
        ASSERT_EQ(0, game->Load());
        const std::vector<uint8_t> file = db.build();
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), file.data(), file.size()));
        game->FinishLoadingTemplates(false);
    }

    // An entity placed as the level places one.
    ManagedPtr<Entity> Place(int typeId, int player, float x, float y) {
        CTemplateNONE placed =
            CTemplateNONE::ForEntity(0, quarn::core::vector3df(x, y, 0.f), player, UNIQUE_BASE + typeId);
        ManagedPtr<Entity> e = game->SpawnEntityWithGfx(&placed);
        EXPECT_TRUE(e);
        return e;
    }

    // One match tick: the level's clock, then the match's step.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            game->m_time += TICK;
            game->Update(TICK);
        }
    }

    GamePlayer& Player(int id) { return *game->GetPlayerById(id, false); }

    typedef std::vector<unsigned char> Bytes;
    // The bytes a save section writes.
    Bytes Saved(const std::function<void(RTSStream&)>& write) {
        {
            RTSStream out(RTSStream::MODE_WRITE, "section.svd");
            write(out);
            EXPECT_TRUE(out.Close());
        }
        return kvtest::readFile("data/section.svd");
    }

    kvtest::TempDataDir dir;
    THost host;
    Game* game = nullptr;
    Commander* commander = nullptr;
    std::unique_ptr<terraintest::AsciiGrid> grid;

    uint32_t Text(const std::string& text) { return m_strings.addNext(text); }

private:
    kvtest::GlobalStringTableWriter m_strings{1000};
};
