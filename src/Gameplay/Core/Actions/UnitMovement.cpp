/*
 * Moves a walking unit, prepares the terrain grid for one special unit type and stores paths in
 * streams. A move writes the unit first and then copies the result into the unit's slot of the
 * match's snapshot, so both must change together. WritePath and ReadPath must agree on order and
 * types.
 */
#include "Gameplay/Core/Actions/UnitMovement.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

using quarn::core::vector2df;

namespace UnitMovement {

vector2df DirectionTo(const vector2df& a, const vector2df& b) {
    // Equal points skip normalize and return the zero vector as it is.
    vector2df d(b.X - a.X, b.Y - a.Y);
    if (d.X != 0.f || d.Y != 0.f)
        d.normalize();
    return d;
}

void PlaceUnit(Game& game, Entity& unit, const vector2df& point, const vector2df& dir) {
    unit.m_direction = quarn::core::vector3df(dir.X, dir.Y, 0.f);
    unit.m_position.X = point.X;
    unit.m_position.Y = point.Y;
    const float* bounds = game.m_terrain ? game.m_terrain->GetBounds() : nullptr;
    // The fine cell is counted from the terrain's corner: with bounds starting at (100, 50), point
    // (130, 70) is passed as (30, 20).
    unit.UpdateMicroTile(point.X - (bounds ? bounds[0] : 0.f), point.Y - (bounds ? bounds[1] : 0.f));
    const int slot = unit.m_snapshotIndex;
    // Capped at the array's size, since the slot checked against it indexes that array.
    const int count = game.m_unitSnapshotCount < Game::UNIT_SNAPSHOT_SIZE ? game.m_unitSnapshotCount
                                                                          : Game::UNIT_SNAPSHOT_SIZE;
    // Only the unit's own slot: an index left from before it had one names
    // someone else's.
    if (slot < 0 || slot >= count || !game.m_entityManager ||
        !game.m_entityManager->GetSnapshotHandle(slot).SharesSlot(unit.m_self))
        return;
    Game::SUnitSnapshot& entry = game.m_unitSnapshot[slot];
    entry.x = point.X;
    entry.y = point.Y;
    entry.fineX = float(unit.m_microX);
    entry.fineY = float(unit.m_microY);
}

bool UsesMegamiteGrid(const Entity& unit) { return unit.IsOfUnitType(UNIT_MEGAMITE_UNIT); }

void BurnMegamiteGrid(Game& game) {
    if (!game.m_terrain || !game.m_entityManager)
        return;
    // Saved before either burn, so the copy the caller restores contains neither.
    game.m_terrain->SaveMatrix();
    game.m_terrain->BurnResources(*game.m_entityManager, false);
    game.m_terrain->BurnRefineries(*game.m_entityManager);
}

void WritePath(RTSStream& stream, const PathPoint& path) {
    stream << quarn::u32(path.GetCount());
    for (const PathPoint::SNode* node = path.GetHead(); node; node = node->next)
        stream << node->x << node->y;
}

bool ReadPath(RTSStream& stream, PathPoint& path) {
    quarn::u32 count = 0;
    stream >> count;
    path.ClearPath();
    // On failure the path keeps the points read before the error; its old points are already gone.
    for (quarn::u32 i = 0; i < count && !stream.HasError(); ++i) {
        float x = 0.f, y = 0.f;
        stream >> x >> y;
        if (!stream.HasError())
            path.InsertBack(x, y);
    }
    return !stream.HasError();
}

} // namespace UnitMovement
