/*
 * Moves the owner to a free tile and then transforms it there. Start chooses and marks the tile
 * and issues a nested move, which Run advances. The nested slot also tells the phases apart: while
 * it is set the owner is travelling, and once it is null Run waits for the animation. A target of
 * -1 makes Run finish without writing a pending type.
 */
#include "Gameplay/Core/Actions/ActionTransformFindPos.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Grid/Melc.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>

bool ActionTransformFindPos::FindFreeTile(const Terrain& terrain, int startX, int startY, int& tileX, int& tileY) {
    const int width = terrain.GetWidth();
    const int height = terrain.GetHeight();
    // A spiral of this many cells covers the whole map from any tile in it.
    const long long side = 2LL * std::max(width, height) + 1;
    // On a 64 by 48 map the side is 129, giving 16641 cells, which reaches 64 tiles each way from
    // the start. The 64-bit type keeps the square from overflowing on large sides.
    const long long cells = side * side;
    Melc walker;
    walker.Start(startX, startY);
    for (long long i = 0; i < cells; ++i) {
        int x = 0, y = 0;
        walker.NextPoint(x, y, 1);
        // Near an edge the spiral leaves the map; those cells are skipped but still count towards
        // the limit.
        if (x < 0 || y < 0 || x >= width || y >= height)
            continue;
        if (terrain.TerrainTileEmptyNoEntity(x, y)) {
            tileX = x;
            tileY = y;
            return true;
        }
    }
    return false;
}

void ActionTransformFindPos::Start() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner)
        return;
    owner->m_busy = 1;
    if (m_targetType == -1 || !game || !game->m_terrain || !game->m_entityManager)
        return;
    Terrain& terrain = *game->m_terrain;
    int startX = 0, startY = 0;
    terrain.GetCoordFromPos(owner->m_position.X, owner->m_position.Y, startX, startY);
    int tileX = 0, tileY = 0;
    if (!FindFreeTile(terrain, startX, startY, tileX, tileY)) {
        CGameLog::warning("Entity %d finds no free tile to land on: it keeps its form", owner->m_id);
        m_targetType = -1;
        return;
    }
    // The tile index is row by row: tile (3, 2) on a map 64 wide is 3 + 2 * 64 = 131.
    terrain.SetEntityInTile(tileX + tileY * terrain.GetWidth());
    const float* bounds = terrain.GetBounds();
    const quarn::core::vector2df centre(bounds[0] + float(Entity::TILE_SIZE * tileX) + 100.f,
                                        bounds[1] + float(Entity::TILE_SIZE * tileY) + 100.f);
    owner->IssueMoveAction(*game->m_entityManager, centre, false, &m_subAction);
}

int ActionTransformFindPos::Run(quarn::u32 dt) {
    if (m_targetType == -1)
        return E_RESULT_DONE;
    Entity* owner = m_entity.get();
    if (!owner)
        return E_RESULT_DONE;
    if (!m_subAction)
        return FinishWhenAnimEnds(*owner);
    const int result = m_subAction->Run(dt);
    if (result != E_RESULT_DONE)
        return E_RESULT_RUNNING;
    PlayTransformAnim(*owner);
    Game* game = Match();
    if (game && game->m_level && game->GetPlayerById(game->m_mainPlayerId, true))
        game->m_level->PlayCommandSound("Transform", owner->m_id);
    // Emptying the slot sends the next Run to the animation check. The animation has only just
    // been started, so this call still reports running.
    delete m_subAction;
    m_subAction = nullptr;
    return E_RESULT_RUNNING;
}
