#pragma once

#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"

#include <vector>

class Entity;
class EntityList;
class EntityManager;
class Game;

// The terrain of a match: the grid (TerrainGrid) and the operations that read
// the match's entities, players, random generator and unit snapshot. Each
// takes the match or its entity manager from the caller, reads what it needs
// and calls the grid's value forms.
class Terrain : public TerrainGrid {
public:
    // Null, with a logged reason, for a grid that cannot be built.
    static Terrain* Create(short width, short height, const int* tileFlags, const float* cornerHeights,
                           const float* bounds);

    using TerrainGrid::TerrainGrid;
    ~Terrain() override;

    // The value forms stay visible beside the entity forms below.
    using TerrainGrid::BurnTerrainUnderUnit;
    using TerrainGrid::CreateFineMatrix;
    using TerrainGrid::GetPositions;

    // The entity's tile for this tick: its occupancy, fine cell and, when it
    // changed tile, its sight.
    void UpdateEntity(const Game& game, const ManagedPtr<Entity>& e);
    // Moves the entity's sight disc for its owner's vision slot (the local
    // player's when its faction is revealed to it).
    void UpdateEntityVisibility(const Game& game, const ManagedPtr<Entity>& e, int oldIndex, int newIndex);
    // The vision slot the entity's sight goes to: its owner's, or the local
    // player's when its faction is revealed; -1 without an owner.
    static int GetVisionSlot(const Game& game, const Entity& e);

    // Footprints of the match's entities (radius: half the footprint).
    void BurnTerrainUnderUnit(const ManagedPtr<Entity>& e, bool block);
    void BurnResources(const EntityManager& entities, bool block);
    void BurnEnergy(const EntityManager& entities, bool block);
    void BurnRefineries(const EntityManager& entities);
    // These two save the matrix first; the caller restores it.
    void BurnUnits(const Game& game);
    void UnBurnBuildings(const Game& game);
    // Prepare the matrix for placing a building (saved first; the caller
    // restores it). useFog treats what the local player cannot see as free.
    void BurnTerrainForBuild(const Game& game, int playerId, bool useFog);
    void BurnTerrainForBuildEnergy(const Game& game, bool useFog);
    void BurnTerrainForBuildRefinery(const Game& game, bool useFog);
    // Marks with 1 the tiles of rect (x0, y0, x1, y1, inclusive) that are
    // blocked or unbuildable for a building of the category mask; table holds
    // one int per tile, row-major. True when none is. playerId -1 is the
    // local player. The matrix is restored before it returns.
    bool UpdateCollisionTable(const Game& game, int* table, const int* rect, unsigned categoryMask, bool useFog,
                              int playerId);

    // The free-spot searches for entities.
    bool FindFreeSpot(const ManagedPtr<Entity>& e, int n, quarn::core::vector2df& out);
    void GetClosestPosition(const ManagedPtr<Entity>& mover, const ManagedPtr<Entity>& target,
                            quarn::core::vector2df& out) const;
    void GetClosestPositionPosXY(const ManagedPtr<Entity>& mover, float x, float y,
                                 quarn::core::vector2df& out) const;
    // One target point per listed id, in list order: (0, 0) for a missing
    // entity or a building, a scattered point for a flyer (two draws of the
    // match's generator each), and for ground entities free tiles of their
    // walkable layer shared by three at most.
    void GetPositions(Game& game, const EntityList& list, const quarn::core::vector2df& target,
                      std::vector<quarn::core::vector2df>& out);

    // The fine grid around a unit of the match (self may be null), from the
    // match's unit snapshot and landing circles.
    int CreateFineMatrix(const Game& game, const quarn::core::vector3df& centre, int radius,
                         const ManagedPtr<Entity>& self);
    int CreateFineMatrix(const Game& game, const ManagedPtr<Entity>& e);

private:
    void burnVisibleBuildings(const Game& game, bool useFog);
};
