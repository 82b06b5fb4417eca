#pragma once

#include "Gameplay/AI/AI_Action.h"

#include <functional>

class Command;
class Entity;
class GamePlayer;

// Uses the special abilities of the race's units, every tick, in a fixed
// order of blocks per race:
//   race 3: transform between ground and anti-air forms to match the
//           enemy's air force (every 9979 ms), the laser array, the Aegis
//           shield, the Chronosphere (at most every 2113 ms);
//   race 2: the death dive (at most every 2113 ms), the disgorge;
//   others: the raze, the drop bomb (2013 ms), the EMP blast (1987 ms).
// A block runs while the player has a unit of the caster's type and the
// block's research done; a caster is considered while no blocking animation
// holds it and fires while its cooldown for the command has run out. Every
// ability is a command run at once for the caster's owner, as game logic.
// A timer that keeps a block closed counts down by the tick's length. The
// laser array hands its unit to an AI_EschatonFireAbility. It never finishes.
class AI_UseSpecialAbilities : public AI_Action {
public:
    enum { RACE_CONSORTIUM = 1, RACE_MYRIAD = 2, RACE_WARDEN = 3 };

    int GetType() const override { return AI_ACTION_USE_SPECIAL_ABILITIES; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    // Changes the unit into its other form (the Transform command).
    void Transform(const ManagedPtr<Entity>& unit);

    // ms to the next transformation check (race 3).
    int m_transformTimer = 0;
    // ms to the next Chronosphere (race 3) or EMP blast (others).
    int m_timerA = 0;
    // ms to the next death dive (race 2) or drop bomb (others).
    int m_timerB = 0;

private:
    // What a block does with one caster: true when it issued its command.
    typedef std::function<bool(const ManagedPtr<Entity>& caster, Command& probe)> CasterVisit;
    // Which casters a block considers.
    enum E_CASTERS { CASTERS_EVERY_READY, CASTERS_FIRST_READY, CASTERS_FIRST_FOUND };

    void RunTransformations();
    void RunLaserArray();
    void RunAegisShield();
    void RunChronosphere();
    void RunDeathDive();
    void RunDisgorge();
    void RunRaze();
    void RunDropBomb();
    void RunEmpBlast();

    // The block's common gates (a unit of the type, the research done), then
    // the casters the block considers in the player's unit list order; probe
    // is the match's command, read for its template index and parameters.
    // True when a caster issued the command.
    bool ForCasters(int unitType, int research, const char* command, E_CASTERS casters, const CasterVisit& visit);
    // Runs a fresh copy of the named command for the caster, filled by fill.
    void Cast(const char* command, const ManagedPtr<Entity>& caster, const std::function<void(Command&)>& fill);
    // Casts the command at the target, its id in the int parameter idSlot;
    // false without a target.
    bool CastOnUnit(const char* command, const ManagedPtr<Entity>& caster, const Entity* target, int idSlot);
    // The executor's enemy, null when the match has no such player.
    const GamePlayer* Enemy() const;
    // A timer gate: true when the test passes; otherwise the timer loses
    // the tick's length.
    bool Gate(int& timer, bool open) const;
};
