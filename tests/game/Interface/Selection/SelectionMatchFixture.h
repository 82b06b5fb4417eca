#pragma once

#include "../../Gameplay/Core/Commands/CommanderMatchFixture.h"

#include "support/GameDbWriter.h"
#include "support/sim/RecordingMatchHost.h"

#include "Interface/Selection/CLevelSelection.h"
#include "Interface/Selection/SelectionManager.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Gameplay/Core/Commands/CommandCatalogue.h"

#include <functional>
#include <string>

// The selection database (see SelectionMatchTest), written with text(name)
// giving each name's string id.
namespace selectiontest {
enum { T_ROBOT, T_WORKER, T_TANK, T_FACTORY, T_SCOUT, T_MINERAL, T_TURRET, TEMPLATE_COUNT };
enum { KEY_GROUND_TAP = 0x100 | 0x1000, KEY_ENEMY_TAP = 0x100 | 0x2000 | 0x20000 };
enum { UNIQUE_BASE = 700 };
enum { CAT_BUILDING, CAT_RESOURCE, CAT_ENERGY_RESOURCE, CAT_UNIT, CAT_TURRET, CAT_FOLLOW_TERRAIN, CAT_GATHERER,
       CAT_ENERGY, CAT_GATHERING, CAT_OBJECTIVE, CAT_PROPS, CAT_INFANTRY, CAT_VEHICLE, CAT_AIR, CAT_HQ,
       CATEGORY_COUNT };

// edit may change a command template before it is written.
typedef std::function<uint32_t(const std::string&)> TText;
typedef std::function<void(int kind, kvtest::gdb::Command& command, const TText& text)> TEditCommand;
// editUnit may change a unit template (by its T_ number) before it is written.
typedef std::function<void(int type, kvtest::gdb::Unit& unit, const TText& text)> TEditUnit;
inline void WriteSelectionDatabase(kvtest::GameDbWriter& db, const TText& text, const TEditCommand& edit = nullptr,
                                   const TEditUnit& editUnit = nullptr) {
    namespace gdb = kvtest::gdb;
    db.buildStats(gdb::BuildStats());
    kvtest::gdb::Movement ground;
    ground.maxSpeed = 5.f;
    db.movement(kvtest::gdb::Movement()).movement(ground);
    gdb::Gfx small, large;
    small.marker = 30.f;
    large.marker = 120.f;
    db.gfx(gdb::Gfx()).gfx(small).gfx(large);
    // Weapon 1, a short cannon, which no template carries unless edited.
    gdb::Weapon cannon;
    cannon.reloadTime = 1000, cannon.range = 3, cannon.damage = 1;
    db.weapon(gdb::Weapon()).weapon(cannon);
    const char* caps[] = {"Selectable", "Grouping", "Multiple", "ByRectangle", "Priority", "SameType"};
    for (int i = 0; i < 6; ++i) {
        gdb::NamedValue v;
        v.name = text(caps[i]);
        v.value = i;
        db.selectionCapability(v);
    }
    const int common = 1 << 0 | 1 << 1 | 1 << 3 | 1 << 4;
    struct SType {
        const char* name;
        uint32_t categories;
        int capabilities, priority, graphics;
    };
    const SType types[TEMPLATE_COUNT] = {
        {"Robot", 0, 0, 0, 0},
        {"Worker", 1u << CAT_UNIT | 1u << CAT_GATHERER, common | 1 << 2, 1, 1},
        {"Tank", 1u << CAT_UNIT, common | 1 << 2, 2, 2},
        {"Factory", 1u << CAT_BUILDING, common, 3, 2},
        {"Scout", 1u << CAT_UNIT, common | 1 << 2 | 1 << 5, 2, 1},
        {"Mineral", 1u << CAT_RESOURCE, 0, 0, 0},
        {"Turret", 1u << CAT_UNIT, common, 2, 1},
    };
    for (int i = 0; i < TEMPLATE_COUNT; ++i) {
        gdb::Unit u;
        u.typeName = text(types[i].name);
        u.typeId = i, u.race = 1, u.hitPoints = 100, u.uniqueId = UNIQUE_BASE + i;
        u.categoryMask = types[i].categories;
        u.selectionClass = types[i].capabilities;
        u.selectionPriority = types[i].priority;
        u.graphics = types[i].graphics;
        const bool unit = (types[i].categories >> CAT_UNIT & 1u) != 0;
        u.movement = unit ? 1 : 0;
        u.footprint = unit ? 0.25f : 1.f;
        if (editUnit)
            editUnit(i, u, text);
        db.unit(u);
    }
    // Global commands at their kind numbers, with the slots the orders read.
    for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind) {
        gdb::Command command;
        command.name = text(CommandCatalogue::GetName(kind));
        command.id = int16_t(kind);
        command.global = 1;
        gdb::CommandParam param;
        param.name = text("p" + std::to_string(kind));
        param.type = kind == CMD_MOVE ? 5 : 4;
        param.hasDefault = param.type != 5;
        if (kind == CMD_MOVE || kind == CMD_ATTACK || kind == CMD_REPAIR)
            command.params.push_back(param);
        if (edit)
            edit(kind, command, text);
        db.command(command);
    }
    gdb::Event move, attack;
    move.key = KEY_GROUND_TAP, move.command = CMD_MOVE;
    attack.id = 1, attack.key = KEY_ENEMY_TAP, attack.command = CMD_ATTACK;
    db.event(move).event(attack);
    const char* categories[] = {"Building",           "Resource",  "EnergyResource",  "Unit",
                                "Turret",             "FollowTerrain", "Gatherer Unit", "Energy Building",
                                "Gathering Building", "Objective", "AttackableProps", "Infantery",
                                "Vehicle",            "Air",       "HQ"};
    for (int n = 0; n < CATEGORY_COUNT; ++n) {
        gdb::Category category;
        category.name = text(categories[n]);
        category.number = n;
        if (n == CAT_UNIT)
            category.events = {0, 1};
        db.category(category);
    }
}
} // namespace selectiontest

// A match of three players (1 the local one, 2 its enemy, 3 its ally) with
// a database written for selection:
//   templates 1 Worker (unit, priority 1)    2 Tank (unit, priority 2)
//             3 Factory (building)           4 Scout (unit, priority 2,
//             5 Mineral (resource)             "SameType")
//             6 Turret (unit, priority 2, not "Multiple")
//   every template but the Mineral has "Selectable", "Grouping",
//   "ByRectangle" and "Priority"; the units "Multiple" (the Turret not)
//   units offer two interface events: a ground tap moves, a tap on an
//   enemy attacks
// The match's selection manager is the one of CLevelSelection.
class SelectionMatchTest : public CommanderMatchTest<RecordingMatchHost> {
protected:
    enum { T_ROBOT, T_WORKER, T_TANK, T_FACTORY, T_SCOUT, T_MINERAL, T_TURRET, TEMPLATE_COUNT };
    enum { ENEMY = 2, ALLY = 3 };

    int PlayerCount() const override { return 3; }

    void SetUp() override {
        CommanderMatchTest<RecordingMatchHost>::SetUp();
        // Player 3 is player 1's ally.
        Player(1).relations.push_back(PlayerRelation{3, RELATION_ALLIANCE});
        Player(3).relations.push_back(PlayerRelation{1, RELATION_ALLIANCE});
        delete game->m_selection;
        manager = levelSelection.CreateSelectionManager(*game);
        game->m_selection = manager;
        game->SetMainPlayerId(1, false);
        ASSERT_NE(nullptr, manager->GetCurrentSelection());
    }

    void LoadDatabase() override {
        kvtest::GameDbWriter db;
        selectiontest::WriteSelectionDatabase(db, [this](const std::string& text) { return Text(text); });
        LoadWritten(db);
    }

    EntityList& Selection() { return *manager->GetCurrentSelection(); }
    std::vector<int> Ids() const { return manager->GetCurrentSelection()->GetIds(); }
    int Apply(const ManagedPtr<Entity>& e, bool additive = false, int filter = -1) {
        return manager->ApplySelection(e, e ? e->m_position : quarn::core::vector3df(), nullptr, additive, filter);
    }

    CLevelSelection levelSelection;
    SelectionManager* manager = nullptr;
};
