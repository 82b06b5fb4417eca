#pragma once

#include "CommanderMatchFixture.h"

#include "support/GameDbWriter.h"
#include "support/sim/RecordingMatchHost.h"

#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Actions/EntityResearch.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The interface's side of production: alerts, acknowledgements and
// achievements, logged in order.
class ProductionHost : public RecordingMatchHost {
public:
    void AddAlert(int type, int entityId, int, const quarn::core::vector3df&) override {
        events.push_back("alert " + std::to_string(type) + " " + std::to_string(entityId));
    }
    void PlayCommandSound(const char* name, int) override { events.push_back(std::string("ack ") + name); }
    void ActivateAchievement(int id) override { events.push_back("achievement " + std::to_string(id)); }
    void CheckResearchAchievement(int research) override {
        events.push_back("research achievement " + std::to_string(research));
    }
    std::vector<std::string> events;

    // Scene objects for the construction's placeholder: with sceneObjects
    // set, every request gets a bare object of the host's own; what the
    // match does with them is logged in gfx.
    CGameObject* SpawnGfxObject(CTemplateNONE&, bool) override {
        if (!sceneObjects)
            return nullptr;
        objects.emplace_back(new CGameObject(-1));
        return objects.back().get();
    }
    void UseGfxIndependent(CGameObject* object, int player) override {
        gfx.push_back("independent " + Name(object) + " " + std::to_string(player));
    }
    bool MakeObjectTransparent(CGameObject* object, const quarn::u8 rgba[4], int, bool) override {
        gfx.push_back("transparent " + Name(object) + " " + std::to_string(rgba[3]));
        return false;
    }
    bool RestoreObjectTransparent(CGameObject* object) override {
        gfx.push_back("restore " + Name(object));
        return false;
    }
    void FreeGfx(CGameObject* object, bool, bool) override { gfx.push_back("free " + Name(object)); }
    // Objects by the order they were made in ("#0", "#1" ...).
    std::string Name(const CGameObject* object) const {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].get() == object)
                return "#" + std::to_string(i);
        return "?";
    }
    bool sceneObjects = false;
    std::vector<std::unique_ptr<CGameObject>> objects;
    std::vector<std::string> gfx;
};

// A match of two players (see CommanderMatchTest) with a database written
// for production:
//   templates  1 Packbot (worker, 50 minerals, 1 supply, 1000 ms)
//              2 Factory (building, 150 + 75, 2 supply, 10000 ms)
//              3 Tank (unit, 100 + 20, 2 supply, 10000 ms)
//              4 Gathering (gathering building, 200 + 50)
//              5 Research_Facility (building, 300 + 0)
//   production the Factory trains Tanks and Packbots; a Packbot builds the
//              Factory and the Gathering building
//   researches 0 a local upgrade of Gathering, alone there
//              1 and 2 local upgrades of Research_Facility, partners
//              3 a player research of Research_Facility, one level
//              each level costs 100 + 50 and takes 3000 ms
// Command templates stand at their kind numbers with the parameters the
// effects read.
class ProductionMatchTest : public CommanderMatchTest<ProductionHost> {
protected:
    enum { T_PACKBOT = 1, T_FACTORY, T_TANK, T_GATHERING, T_LAB, TEMPLATE_COUNT };
    enum { R_GATHER_UPGRADE = 0, R_LAB_A, R_LAB_B, R_PLAYER, RESEARCH_COUNT };
    enum { LEVEL_COST = 100, LEVEL_ENERGY = 50, LEVEL_TIME = 3000 };
    int PlayerCount() const override { return 2; }

    void LoadDatabase() override {
        namespace gdb = kvtest::gdb;
        kvtest::GameDbWriter db;
        struct SCost {
            int minerals, energy, supply, time;
        };
        const SCost costs[] = {{0, 0, 0, 0},       {50, 0, 1, 1000},  {150, 75, 2, 10000}, {100, 20, 2, 10000},
                               {200, 50, 0, 5000}, {300, 0, 0, 5000}, {LEVEL_COST, LEVEL_ENERGY, 0, LEVEL_TIME}};
        for (const SCost& c : costs) {
            gdb::BuildStats stats;
            stats.minerals = c.minerals, stats.energy = c.energy, stats.supply = c.supply, stats.buildTime = c.time;
            db.buildStats(stats);
        }
        WriteMovements(db);
        const char* names[] = {"Robot", "Packbot", "Factory", "Tank", "Gathering", "Research_Facility"};
        const uint32_t masks[] = {0,
                                  1u << CAT_UNIT | 1u << CAT_GATHERER,
                                  1u << CAT_BUILDING,
                                  1u << CAT_UNIT,
                                  1u << CAT_BUILDING | 1u << CAT_GATHERING,
                                  1u << CAT_BUILDING};
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            gdb::Unit u;
            u.typeName = Text(names[i]);
            u.typeId = i, u.race = 1, u.hitPoints = 100, u.uniqueId = UNIQUE_BASE + i;
            u.buildStats = i, u.categoryMask = masks[i];
            const bool unit = i == T_PACKBOT || i == T_TANK;
            u.movement = unit ? 1 : 0;
            u.footprint = unit ? 0.25f : 1.f;
            db.unit(u);
        }
        WriteCategories(db);
        for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind)
            db.command(CommandRecord(kind));
        const struct {
            int producer, slot, product;
        } made[] = {{T_FACTORY, 0, T_TANK}, {T_FACTORY, 1, T_PACKBOT}, {T_PACKBOT, 0, T_FACTORY},
                    {T_PACKBOT, 1, T_GATHERING}};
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
            research.researcher = int16_t(r == R_GATHER_UPGRADE ? T_GATHERING : T_LAB);
            research.levelCosts[0] = research.levelCosts[1] = research.levelCosts[2] = 6;
            research.levelCount = r == R_PLAYER ? 1 : 3;
            research.purchaseByte = r == R_PLAYER ? 1 : 0;
            // The partner index sits at byte 40, the 17th of the kept bytes from 24.
            const int16_t partner = r == R_LAB_A ? R_LAB_B : r == R_LAB_B ? R_LAB_A : 0;
            research.kept24[16] = uint8_t(partner & 0xFF);
            research.kept24[17] = uint8_t(partner >> 8);
            db.research(research);
        }
        LoadWritten(db);
    }

    // The command template of a kind, at the kind's index.
    virtual kvtest::gdb::Command CommandRecord(int kind) {
        const char* slots = "";
        switch (kind) {
        case CMD_MOVE:
        case CMD_ATTACK_AREA:
            slots = "P";
            break;
        case CMD_TRAINING:
            slots = "TI";
            break;
        case CMD_CANCEL_TRAINING:
        case CMD_CANCEL_RESEARCH:
        case CMD_RESEARCH:
            slots = "I";
            break;
        case CMD_SPAWN:
            slots = "TPPIBII";
            break;
        case CMD_BUILD:
            slots = "TP";
            break;
        case CMD_REPAIR:
            slots = "I";
            break;
        // Abilities: LaserArray (duration, radius, damage, period, cooldown),
        // Cloak (duration), ToggleCloak (capacity, cooldown).
        case CMD_LASER_ARRAY:
            slots = "IIIII";
            break;
        case CMD_CLOAK:
            slots = "I";
            break;
        case CMD_TOGGLE_CLOAK:
            slots = "II";
            break;
        default:
            break;
        }
        kvtest::gdb::Command command = CommandWithSlots(kind, slots);
        if (kind == CMD_SPAWN || kind == CMD_CANCEL_BUILD || kind == CMD_UNLOAD)
            command.resultType = CommandParamType::INTEGER;
        if (kind == CMD_RESEARCH)
            command.resultType = CommandParamType::BOOLEAN;
        return command;
    }

    // The static prototype of a kind, reset, for a player and some entities.
    Command& Static(int kind, int player, const std::vector<ManagedPtr<Entity>>& entities = {}) {
        Command& command = *commander->GetStaticCommand(CommandCatalogue::GetName(kind), Command::FLAG_GAME_LOGIC);
        command.SetPlayerId(player);
        for (const ManagedPtr<Entity>& e : entities)
            command.Entities().AddEntity(e);
        return command;
    }
    void Run(Command& command) { commander->Execute(command, game->m_time); }
    // The template's defaults of the kind's integer parameters, from position
    // 0: what a player's order of the kind carries.
    void SetTemplateInts(int kind, const std::vector<int>& ints) {
        SCommandTemplate* command = game->GetDatabase()->Commands().GetCommandTemplate(kind);
        ASSERT_NE(nullptr, command);
        ASSERT_LE(ints.size(), command->defaults.size());
        for (size_t i = 0; i < ints.size(); ++i)
            command->defaults[i].intValue = ints[i];
    }

    // Runs Spawn at once; the new entity (empty when none came out).
    ManagedPtr<Entity> SpawnAt(int typeId, int player, const quarn::core::vector3df& at,
                               const quarn::core::vector3df& to = quarn::core::vector3df(-1.f, -1.f, -1.f)) {
        Command& spawn = Static(CMD_SPAWN, player);
        *spawn.IntValue(0) = typeId;
        *spawn.PositionValue(1) = at;
        *spawn.PositionValue(2) = to;
        Run(spawn);
        return game->m_entityManager->m_lastSpawned;
    }

    static ActionTrainingResearch* Queue(const ManagedPtr<Entity>& building, int kind) {
        return ActionTrainingResearch::From(building->FindTrainingResearchBehavior(*Game::s_game, kind, false));
    }
    ActionTrainingResearch* MakeQueue(const ManagedPtr<Entity>& building, int kind) {
        return ActionTrainingResearch::From(building->FindTrainingResearchBehavior(*game, kind, true));
    }

    std::vector<ManagedPtr<Entity>> UnitsOf(int player, int typeId) const {
        std::vector<ManagedPtr<Entity>> found;
        for (const ManagedPtr<Entity>& e : game->m_entityManager->GetUnits())
            if (e && e->m_playerId == player && e->m_props && e->m_props->typeId == typeId)
                found.push_back(e);
        return found;
    }

    // A read of the bytes a save section writes (Saved); false when the
    // stream ended in error.
    bool ReadBack(const Bytes& bytes, const std::function<void(RTSStream&)>& read) {
        EXPECT_TRUE(kvtest::writeFile("data/section.svd", bytes));
        RTSStream in(RTSStream::MODE_READ, "section.svd");
        read(in);
        return !in.HasError();
    }
};
