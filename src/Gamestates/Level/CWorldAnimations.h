#pragma once

#include "quarn/core/vector3d.h"

#include <vector>

class CGameObject;
class CLevel;

// The special abilities' animations in the world, from the level's effect
// pools: the time-freeze sphere of the Chronosphere (its "spawn" clip, then
// "idle" looped, then "disapear" in its last 700 ms) and the mega units'
// jumps in their owner's colours. The match says when they start and
// end; their clips, and how long a jump plays on after its order let it
// go, are the presentation's alone and never reach the match. Main thread.
class CWorldAnimations {
public:
    enum { CHRONOSPHERE_POOL = 24, ANIMATION_LAYER = -20000 };
    // The sphere's opening and closing clips, ms.
    enum { CHRONOSPHERE_PHASE_MS = 700 };
    enum E_CHRONOSPHERE_STATE { SPAWNING = 0, IDLE, DISAPPEARING };

    struct SChronosphere {
        CGameObject* element;
        int remaining;
        int total;
        E_CHRONOSPHERE_STATE state;
    };

    CWorldAnimations() = default;
    CWorldAnimations(const CWorldAnimations&) = delete;
    CWorldAnimations& operator=(const CWorldAnimations&) = delete;

    // A sphere at the point for duration ms; null when its pool is empty.
    CGameObject* AddChronosphere(CLevel& level, const quarn::core::vector3df& at, int durationMs);
    // The jump of the pool (20, 21, 22) in the player's colours at the
    // point: its "jump" clip from the start (remaining -1), or moved to
    // where remaining ms are left of it. Null when the pool is empty.
    CGameObject* DrawMegaUnitAnim(CLevel& level, int pool, int playerId, const quarn::core::vector3df& at,
                                  int remaining);
    // The jump hidden while the local player cannot see it.
    void ShowJump(CLevel& level, CGameObject* jump, bool shown);
    // The order is done with the jump: it plays its clip out, then goes
    // back to its pool.
    void FreeJump(CLevel& level, CGameObject* jump);

    // A frame of dt ms: the spheres' clocks and clips, the jumps that have
    // played out given back.
    void Update(CLevel& level, int dt);

    const std::vector<SChronosphere>& GetChronospheres() const { return m_spheres; }
    bool IsJumpPlaying(const CGameObject* jump) const;

    // Forgets the level's animations (they go with it) without touching them.
    void Forget();

private:
    struct SJump {
        CGameObject* element;
        int pool;
        bool released;
    };

    void bind(CLevel& level);

    const CLevel* m_level = nullptr;
    std::vector<SChronosphere> m_spheres;
    std::vector<SJump> m_jumps;
};
