// One entity's pass in the match tick, after the commander moved it.
//
// The simulation half settles the entity on the ground, records it in the
// terrain's occupancy and sight and sets its visible flag; it is all a
// headless match runs. Of the entity's logic state it changes only the
// ground height and the facing of units without a turret.

#include "Gameplay/Core/Game.h"

#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entity.h"
#include "Gameplay/Core/Terrain/Terrain.h"

namespace {

bool FollowsTerrain(const Entity& e) {
    if (!e.m_props || !CCommandTables::sCategory.flag)
        return false;
    const int n = CCommandTables::sCategory[CATEGORY_FOLLOW_TERRAIN];
    return n >= 0 && n < 32 && ((e.m_props->categoryMask >> n) & 1u);
}

bool HasTurretWeapon(const Entity& e) {
    if (!e.m_props)
        return false;
    for (const WeaponProps* weapon : e.m_props->weapons)
        if (weapon && weapon->turret)
            return true;
    return false;
}

} // namespace

void Game::UpdateEntity(const ManagedPtr<Entity>& handle, quarn::u32 dt, bool alive) {
    (void)dt;
    Entity* e = handle.get();
    if (!e)
        return;

    // Ground units stand on the terrain; flyers, jumpers and objectives keep
    // their height. The normal tilts the bodies and shadows of those that
    // follow the ground or leave it.
    quarn::core::vector3df position = e->m_position;
    quarn::core::vector3df normal(0.f, 0.f, 0.f);
    if (m_terrain) {
        const float ground = m_terrain->GetGroundUnitZ(position.X, position.Y);
        if (FollowsTerrain(*e) || e->m_layer == EML_AIR || e->m_jumping)
            normal = m_terrain->GetLastNormal();
        if (e->m_layer == EML_GROUND && !e->m_jumping && !e->IsObjective())
            position.Z = ground;
    }
    e->m_position = position;

    // Without a turret the body itself turns to the aim.
    if (!HasTurretWeapon(*e) && e->m_faceWeaponDir) {
        e->m_faceWeaponDir = 0;
        e->m_direction = quarn::core::vector3df(e->m_weaponDirection.X, e->m_weaponDirection.Y, 0.f);
    }

    if (alive && m_terrain)
        m_terrain->UpdateEntity(*this, handle);
    UpdateFOWVisible(handle);
    (void)normal;
}
