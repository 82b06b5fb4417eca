#pragma once

#include "support/CGameLogCapture.h"
#include "support/GameDbWriter.h"
#include "support/TempDataDir.h"
#include "support/sim/MatchFixture.h"
#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// One run of a probe command's effect.
struct SProbeRun {
    std::string name;
    int player;
    quarn::u32 time;
    std::vector<int> entities;
    quarn::u32 flags;
};

// A kind whose effect records its runs; registered over a kind's prototype.
class ProbeCommand : public Command {
public:
    ProbeCommand(int kind, std::vector<SProbeRun>* runs) : m_kind(kind), m_runs(runs) {}
    ProbeCommand(const ProbeCommand& other) : Command(other), m_kind(other.m_kind), m_runs(other.m_runs) {}
    const char* GetName() const override { return CommandCatalogue::GetName(m_kind); }
    Command* Clone() const override { return new ProbeCommand(*this); }
    void Execute() override {
        m_runs->push_back(SProbeRun{GetName(), GetPlayerId(), GetTime(), Entities().GetIds(), GetFlags()});
    }

private:
    int m_kind;
    std::vector<SProbeRun>* m_runs;
};

// A match on the real commander (over the recording multiplayer manager,
// out of session unless a test starts one) with a command table of one
// template per kind, template index = kind number, except Hold, which
// stands at 50 so that a kind number is never taken for its index; 22
// ("Spare") and 49 ("Unbound") are templates no kind binds. Every template
// is global, so the offer check keeps every entity. Players 0 to 3 exist;
// unit props make plain units. The database holds UNIT_TEMPLATES plain unit
// templates, for parameters that name one.
//
// Parameter layouts, by name, that tests rely on:
//   Move (1)                   POSITION
//   Attack (12)                ENTITY_LIST, FLOAT, INTEGER, BOOLEAN   (defaults -, 2.5, 7, 1)
//   Spawn (11)                 TEMPLATE, POSITION, POSITION
//   GetPlayerUnitOfType (26)   POSITION, BOOLEAN -> ENTITY            (defaults -, 1)
//   AegisShield (44)           INTEGER, COOLDOWN, COOLDOWN            (defaults 1, 3000, 9000)
//   Research (34)              TEMPLATE, with enable bit 0
//   "Unbound" (49)             INTEGER (default 5)
//   "Spare" (22)               BOOLEAN, BOOLEAN
class CommandMatchTest : public MatchFixture {
protected:
    enum { T_SPARE = CMD_HOLD, T_UNBOUND = E_COMMAND_KIND_COUNT, T_HOLD, TEMPLATE_COUNT };
    enum { UNIT_TEMPLATES = 3 };

    void SetUp() override {
        host.realCommander = true;
        MatchFixture::SetUp();
        commander = host.scheduler;
        ASSERT_NE(nullptr, commander);
        for (int id = 0; id < 4; ++id)
            game->AddPlayer(id, 0, 0);
        CCommandTables& tables = game->GetDatabase()->Commands();
        for (int id = 0; id < TEMPLATE_COUNT; ++id)
            ASSERT_EQ(GDB_STORED, tables.AddCommandTemplate(MakeTemplate(id)));
        commander->InitMap(tables);
        namespace gdb = kvtest::gdb;
        using kvtest::GameDbWriter;
        ASSERT_EQ(GDB_STORED, LoadRecord(gdb::BUILD_STATS, GameDbWriter::payload(gdb::BuildStats())));
        ASSERT_EQ(GDB_STORED, LoadRecord(gdb::MOVEMENT, GameDbWriter::payload(gdb::Movement())));
        for (int t = 0; t < UNIT_TEMPLATES; ++t) {
            gdb::Unit record;
            record.typeId = t;
            record.hitPoints = 100;
            record.footprint = 1.f;
            ASSERT_EQ(GDB_STORED, LoadRecord(gdb::UNIT, GameDbWriter::payload(record)));
        }
        ASSERT_EQ(UNIT_TEMPLATES, game->GetDatabase()->GetTemplateCount());
        unit.hitPoints = 100;
    }

    E_GAMEDB_STATUS LoadRecord(int code, const std::vector<uint8_t>& payload) {
        return game->GetDatabase()->LoadTemplateInstance(code, payload.data(), (int)payload.size());
    }

    // A fixture that needs other layouts overrides this (SetUp calls it).
    virtual SCommandTemplate MakeTemplate(int id) const {
        SCommandTemplate t;
        t.id = id;
        t.global = 1;
        t.name = id == T_UNBOUND ? "Unbound"
                 : id == T_SPARE ? "Spare"
                 : id == T_HOLD  ? CommandCatalogue::GetName(CMD_HOLD)
                                 : CommandCatalogue::GetName(id);
        typedef CommandParamType P;
        auto add = [&t](uint8_t type, int32_t i = 0, float f = 0.f, uint8_t b = 0) {
            t.paramTypes.push_back(type);
            SCommandParamDefault d;
            d.intValue = i;
            d.floatValue = f;
            d.byteValue = b;
            t.defaults.push_back(d);
        };
        switch (id) {
        case CMD_MOVE:
            add(P::POSITION);
            break;
        case CMD_ATTACK:
            add(P::ENTITY_LIST);
            add(P::FLOAT, 0, 2.5f);
            add(P::INTEGER, 7);
            add(P::BOOLEAN, 0, 0.f, 1);
            break;
        case CMD_SPAWN:
            add(P::TEMPLATE);
            add(P::POSITION);
            add(P::POSITION);
            break;
        case CMD_GET_PLAYER_UNIT_OF_TYPE:
            add(P::POSITION);
            add(P::BOOLEAN, 0, 0.f, 1);
            t.resultType = P::ENTITY;
            break;
        case CMD_AEGIS_SHIELD:
            add(P::INTEGER, 1);
            add(P::COOLDOWN, 3000);
            add(P::COOLDOWN, 9000);
            break;
        case CMD_RESEARCH:
            add(P::TEMPLATE);
            t.enabledIndex = 0;
            break;
        case T_UNBOUND:
            add(P::INTEGER, 5);
            break;
        case T_SPARE:
            add(P::BOOLEAN);
            add(P::BOOLEAN);
            break;
        default:
            break;
        }
        return t;
    }

    ManagedPtr<Entity> Spawn(int owner, quarn::u32 kinds = 1u << EEK_UNIT) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        spawn.props = &unit;
        return game->m_entityManager->CreateEntity(0, spawn);
    }

    // The prototype of the template, reset, with the flags.
    Command& Prototype(int index, quarn::u32 flags = 0) { return *commander->GetStaticCommand(index, flags); }
    // Puts a probe over the kind's prototype.
    void Probe(int kind) {
        ASSERT_TRUE(commander->Prototypes().AddToMap(new ProbeCommand(kind, &runs), game->GetDatabase()->Commands()));
    }

    Bytes Write(const Command& command, quarn::u32 extraFlags = 0) {
        Bytes bytes(command.serialize(nullptr, 0, extraFlags));
        command.serialize(bytes.data(), (unsigned int)bytes.size(), extraFlags);
        return bytes;
    }

    std::vector<SProbeRun> runs;
    Commander* commander = nullptr;
    RecordingMpManager& mp = host.multiplayerManager;
    UnitProps unit;
};
