#pragma once

#include "../Commands/ProductionMatchFixture.h"

#include "Gameplay/Core/Actions/ActionLaserArray.h"
#include "Gameplay/Core/Actions/ActionNaturalStealth.h"
#include "Gameplay/Core/Actions/ActionStealth.h"
#include "Gameplay/Core/Actions/ActionStealthDetector.h"
#include "Gameplay/Core/Actions/ActionToggleStealth.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Entities/IEntitySounds.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"

#include <string>
#include <vector>

// The inner fields of the stealth and laser behaviours.
struct SStealthFieldAccess {
    static int& TimeLeft(ActionStealth& a) { return a.m_timeLeft; }
    static int& Duration(ActionStealth& a) { return a.m_duration; }
    static bool& Active(ActionToggleStealth& a) { return a.m_active; }
    static int& Energy(ActionToggleStealth& a) { return a.m_energy; }
    static int& Capacity(ActionToggleStealth& a) { return a.m_capacity; }
    static int& Radius(ActionStealthDetector& a) { return a.m_radius; }
    static int& Timer(ActionStealthDetector& a) { return a.m_timer; }
    static int& Period(ActionStealthDetector& a) { return a.m_period; }
    static int& RevealTime(ActionStealthDetector& a) { return a.m_revealTime; }
    static int& LaserTimeLeft(ActionLaserArray& a) { return a.m_timeLeft; }
    static int& LaserProjectile(ActionLaserArray& a) { return a.m_projectileId; }
    static int& LaserSound(ActionLaserArray& a) { return a.m_sound; }
};

// The sound requests of the entities, logged in order with their handles;
// a handle plays until it is stopped.
class StealthSounds : public IEntitySounds {
public:
    int PlayEvent(const char* name, const quarn::core::vector3df&) override {
        const int handle = ++m_next;
        log.push_back("play " + std::string(name) + " #" + std::to_string(handle));
        m_playing.push_back(handle);
        return handle;
    }
    bool ExistsEvent(const char*) const override { return true; }
    bool IsPlaying(int handle) const override {
        if (handle == 0)
            return false;
        for (int h : m_playing)
            if (h == handle)
                return true;
        return false;
    }
    void Stop(int handle) override {
        log.push_back("stop #" + std::to_string(handle));
        for (int& h : m_playing)
            if (h == handle)
                h = 0;
    }
    void Pause(int) override {}
    void Resume(int) override {}
    void SetPosition(int handle, const quarn::core::vector3df& at) override {
        moves.push_back("#" + std::to_string(handle) + " " + std::to_string(int(at.X)));
    }
    // The log lines of the named sound ("play NAME").
    int Plays(const std::string& name) const {
        int n = 0;
        for (const std::string& line : log)
            n += line.compare(0, 5 + name.size() + 1, "play " + name + " ") == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> log;
    std::vector<std::string> moves;

private:
    int m_next = 0;
    std::vector<int> m_playing;
};

// The production match with the stealth unit types named: the factory is a
// "Power Node", the gathering building a "Tokamak", the packbot an "Aegis".
// Tanks stand in for cloaked units, with an idle and an "onfire" clip.
class StealthMatchTest : public ProductionMatchTest {
protected:
    typedef SStealthFieldAccess F;

    void SetUp() override {
        ProductionMatchTest::SetUp();
        NameType(UNIT_POWER_NODE, T_FACTORY);
        NameType(UNIT_TOKAMAK, T_GATHERING);
        NameType(UNIT_AEGIS, T_PACKBOT);
        idle.clipIds = {4};
        idle.durations = {800};
        onfire.clipIds = {5};
        onfire.durations = {400};
        descriptor.sets[ANIM_IDLE] = &idle;
        descriptor.sets[ANIM_ONFIRE] = &onfire;
        game->m_entityManager->SetSounds(&sounds);
    }
    void TearDown() override {
        if (game && game->m_entityManager)
            game->m_entityManager->SetSounds(nullptr);
        CGameDatabase::Unit = SUnitTypeValues();
        ProductionMatchTest::TearDown();
    }

    static void NameType(int unitType, int typeId) {
        CGameDatabase::Unit.values[unitType] = typeId;
        CGameDatabase::Unit.flag = true;
    }
    ManagedPtr<Entity> Tank(int player, float x, float y) {
        ManagedPtr<Entity> e = UnitAt(T_TANK, player, x, y);
        if (e)
            e->m_animDescriptor = &descriptor;
        return e;
    }
    // A unit spawned (its orders cleared, holding its ground) or a building
    // placed, then put exactly at the point: spawning looks for free room
    // and buildings snap to the tiles, but these tests measure distances.
    ManagedPtr<Entity> UnitAt(int typeId, int player, float x, float y) {
        ManagedPtr<Entity> e = SpawnAt(typeId, player, quarn::core::vector3df(x, y, 0.f));
        if (!e)
            return e;
        e->ResetActions();
        e->m_holdPosition = 1;
        e->m_position = quarn::core::vector3df(x, y, 0.f);
        return e;
    }
    ManagedPtr<Entity> BuildingAt(int typeId, int player, float x, float y) {
        ManagedPtr<Entity> e = Place(typeId, player, x, y);
        if (e)
            e->m_position = quarn::core::vector3df(x, y, 0.f);
        return e;
    }
    template <class T>
    static T* Behaviour(const ManagedPtr<Entity>& e, int type) {
        return e ? static_cast<T*>(e->FindBehaviorByType(type)) : nullptr;
    }
    int FreeProjectiles() const {
        int n = 0;
        for (Projectile* p = game->GetFreeProjectiles(); p; p = p->m_next)
            ++n;
        return n;
    }

    SAnimClipSet idle, onfire;
    SAnimDescriptor descriptor;
    StealthSounds sounds;
};
