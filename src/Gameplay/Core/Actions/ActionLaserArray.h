#pragma once

#include "Gameplay/Core/Actions/Action.h"

class IEntitySounds;
class Projectile;

// The laser array ability (a behaviour): for its time the owner holds a
// fixed-laser projectile of the match's pool on itself, which pulses damage
// into the enemies around it, and plays "onfire". Its looping sound follows
// the owner and is heard only while the local player sees the owner; the
// sound is the device's own and nothing the tick reads depends on it. With
// the pool exhausted the laser still plays for its time, dealing no damage.
class ActionLaserArray : public Action {
public:
    enum { NO_PROJECTILE = -1 };

    ActionLaserArray() : ActionLaserArray(0) {}
    // The time the laser lasts (ms), for Start.
    explicit ActionLaserArray(int timeLeft)
        : m_timeLeft(timeLeft), m_projectileId(NO_PROJECTILE), m_sound(0) {}
    // Stops the sound.
    ~ActionLaserArray() override;

    int GetType() const override { return ACTION_LASER_ARRAY; }
    // Takes a projectile from the pool (none when it is exhausted) and
    // launches the fixed laser with its radius, damage per pulse and pulse
    // period (ms); returns 0.
    int Start(int radius, int damage, int period);
    using Action::Start;
    // Plays while time is left; then ends.
    int Run(quarn::u32 dt) override;
    // Stops the laser and its sound, plays the end sound, back to idle; 3.
    int End(quarn::u32 dt) override;

    int GetTimeLeft() const { return m_timeLeft; }
    // The id of the laser's projectile in the pool, NO_PROJECTILE for none.
    int GetProjectileId() const { return m_projectileId; }
    // The laser's own projectile, still flying; null when it has none.
    Projectile* GetProjectile() const;
    // The handle of the playing sound, 0 none (presentation: not saved).
    int GetSound() const { return m_sound; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: s32 time left, s32 projectile id (-1 none).
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SStealthFieldAccess;
    static IEntitySounds* Sounds();
    void StopSound();
    // The owner's sound follows it while the local player sees it.
    void UpdateSound(const Entity& owner);

    int m_timeLeft;
    int m_projectileId;
    int m_sound;
};
