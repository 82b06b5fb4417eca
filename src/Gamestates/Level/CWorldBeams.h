#pragma once

#include "Gameplay/Core/Entities/Projectile.h"

#include "quarn/core/vector3d.h"

#include <vector>

class CGameObject;
class CLevel;

// The beams the match's shots and fences show: lightning and laser beams
// from the level's beam pool, each a pooled object whose scene node is a
// laser node, stretched between two points. A tick tells which projectiles
// fly and which fences burn; the beams are kept here by projectile id and
// fence index, so nothing the match holds or reads is written, and a match
// runs the same with or without them. The fences' flicker draws from the
// presentation's generator. Main thread.
class CWorldBeams {
public:
    enum { BEAM_POOL = 1, LIGHTNING = WARHEAD_LIGHTNING, LASER = WARHEAD_LASER };
    enum { LASER_LAYER = -16000, LIGHTNING_LIFT = 100, CHAIN_LIFT = 100 };

    CWorldBeams() = default;
    CWorldBeams(const CWorldBeams&) = delete;
    CWorldBeams& operator=(const CWorldBeams&) = delete;

    // A beam of the pool set up as lightning (6: "lightning_effect.tga",
    // half-width 75, four frames a row) or laser (7: "laser_01.tga",
    // half-width 20, one frame, drawn in LASER_LAYER); null for any other
    // type or when the pool is empty.
    static CGameObject* StartLightning(CLevel& level, int type);
    // The beam stretched from one point to the other and shown; with free
    // it goes back to its pool instead. Nothing for null.
    static void UpdateLightning(CLevel& level, CGameObject* beam, const quarn::core::vector3df& from,
                                const quarn::core::vector3df& to, bool free);

    // The beams of the flying projectiles (the list from its head): a
    // visible beam shot gets its beam from launch to target point, a
    // lightning also one for each jump of its chain; the beams of shots
    // no longer flying go back.
    void UpdateProjectiles(CLevel& level, const Projectile* flying);
    void ReleaseProjectile(CLevel& level, int projectileId);

    // The fences' laser beams, by fence index.
    void AddFence(CLevel& level, int index);
    void RemoveFence(CLevel& level, int index);
    // Between the ends, both moved up or down by the same flicker of -2 to 2.
    void ShowFence(CLevel& level, int index, const quarn::core::vector3df& a, const quarn::core::vector3df& b);
    void HideFence(CLevel& level, int index);

    // The beam object of a projectile's entry (0 the shot, 1 on its chain);
    // null when it has none.
    CGameObject* GetProjectileBeam(int projectileId, int entry) const;
    CGameObject* GetFenceBeam(int index) const;
    size_t GetProjectileCount() const { return m_projectiles.size(); }

    // Forgets the level's beams (they go with it) without touching them.
    void Forget();

private:
    struct SShotBeams {
        int id;
        CGameObject* beams[Projectile::GRAPHICS];
        bool seen;
    };

    // A new level: nothing of the last is kept.
    void bind(CLevel& level);
    // Gives the beam back when its pool still has it out; the slot empties.
    void release(CLevel& level, CGameObject*& beam);
    void drawShot(CLevel& level, const Projectile& shot, SShotBeams& beams);

    const CLevel* m_level = nullptr;
    std::vector<SShotBeams> m_projectiles;
    std::vector<CGameObject*> m_fences;
};
