#pragma once

#include "Gameplay/Core/Actions/Action.h"

// A behaviour that changes the owner's combat figures from Start to End:
// reload, speed and damage bonuses are added (so buffs on one entity add up),
// armour is written (the last buff to start or end decides it), and the
// invulnerable flag is set. A healing buff also restores a percentage of the
// maximum health every period. A permanent buff never ends by itself.
class ActionBuff : public Action {
public:
    // Saved size of the fields after the frame, padding included.
    enum { SAVED_BYTES = 44 };

    ActionBuff() : ActionBuff(false, 0) {}
    ActionBuff(bool permanent, int timeLeft);

    int GetType() const override { return ACTION_BUFF; }
    // Healing of percent of the maximum health every period ms.
    void RegenBuff(int percent, int period);
    // Applies the buff to the owner.
    void Start() override;
    // Heals, then counts a timed buff down: End once its time is below 0.
    int Run(quarn::u32 dt) override;
    // Takes the buff off the owner; 3.
    int End(quarn::u32 dt) override;

    void SetReloadBonus(int percent) { m_reloadBonus = percent; }
    void SetSpeedBonus(int percent) { m_speedBonus = percent; }
    void SetArmour(int armour) { m_armour = armour; }
    void SetDamageBonus(int bonus) { m_damageBonus = bonus; }
    void SetInvulnerable(bool on) { m_invulnerable = on ? 1 : 0; }
    bool IsPermanent() const { return m_permanent != 0; }
    int GetTimeLeft() const { return m_timeLeft; }
    int GetReloadBonus() const { return m_reloadBonus; }

    void VisitState(IStateSink& sink) const override;
    // After the frame, field by field in the order and at the offsets of the
    // 44-byte block (the two flags each padded to four bytes with zeros).
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    void Heal(Entity& owner, quarn::u32 dt);

    int m_permanent;
    int m_timeLeft;
    int m_reloadBonus;
    int m_speedBonus;
    quarn::u8 m_regenActive;
    int m_regenPercent;
    int m_regenPeriod;
    int m_regenTimer;
    int m_armour;
    int m_damageBonus;
    quarn::u8 m_invulnerable;
};
