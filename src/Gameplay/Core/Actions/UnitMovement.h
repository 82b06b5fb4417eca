#pragma once

#include "quarn/core/vector2d.h"

class Entity;
class Game;
class PathPoint;
class RTSStream;

// What every walking order does to the unit and the grid, in one place so
// that the orders stay in step with the collision snapshot.
namespace UnitMovement {

// The unit vector from a to b; (0, 0) when they coincide.
quarn::core::vector2df DirectionTo(const quarn::core::vector2df& a, const quarn::core::vector2df& b);

// Moves the unit to the point: movement direction (dir, 0), position, fine
// cell and, when it holds a slot of the tick's ground-unit snapshot, that
// slot, which later steps of other units collide with.
void PlaceUnit(Game& game, Entity& unit, const quarn::core::vector2df& point, const quarn::core::vector2df& dir);

// The "Megamite_unit" walks over mineral fields but not through gathering
// buildings.
bool UsesMegamiteGrid(const Entity& unit);
// Saves the grid and turns it into that unit's grid; the caller restores it.
void BurnMegamiteGrid(Game& game);

// A path's saved form: u32 count, then f32 x and y per way point. Reading
// replaces the path and stops at the stream's end (a corrupt count cannot
// run on); false when the stream failed.
void WritePath(RTSStream& stream, const PathPoint& path);
bool ReadPath(RTSStream& stream, PathPoint& path);

} // namespace UnitMovement
