/*
 * Keeps a newly arrived unit hidden and ignored while an arrival effect plays, then reveals it.
 * Start hides the unit and obtains the effect and its duration from the level; Run counts that
 * duration down and frees the effect at the end. The action holds the effect in between, so the
 * destructor frees it if the countdown never finished. After a load the effect is requested again
 * from the saved time.
 */
#include "Gameplay/Core/Actions/ActionWaitAnim.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

namespace {

const int kTileInSight = 2;

bool IsLocalUnit(const Game& game, const Entity& unit) { return unit.m_playerId == game.m_mainPlayerId; }

} // namespace

ActionWaitAnim::~ActionWaitAnim() {
    Game* game = Match();
    // Run nulls the pointer when it finishes, so an effect already freed there is not freed a
    // second time.
    if (m_effect && game && game->m_level)
        game->m_level->FreeEffect(m_effect);
}

int ActionWaitAnim::PoolKind(const Entity& owner) const {
    if (owner.IsOfUnitType(UNIT_ESCHATON_UNIT))
        return KIND_ESCHATON;
    return owner.IsOfUnitType(UNIT_BATTLEMITE) ? KIND_BATTLEMITE : KIND_DEFAULT;
}

void ActionWaitAnim::Start(const quarn::core::vector3df& from) {
    m_start = from;
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return;
    owner->m_ignored = 1;
    owner->m_hidden = 1;
    // DrawMegaUnitAnim can overwrite this with the length of the animation. Without a level it
    // stays at -1, and the first Run then reveals the unit immediately.
    m_timeLeft = -1;
    if (owner->IsOfUnitType(UNIT_ESCHATON_UNIT)) {
        // This kind appears at the place passed in, while other units keep their own x and y and
        // only have their height set to the ground.
        owner->m_position = from;
    } else if (game->m_terrain) {
        owner->m_position.Z = game->m_terrain->GetGroundUnitZ(owner->m_position.X, owner->m_position.Y);
    }
    if (IMatchHost* level = game->m_level) {
        m_effect = level->DrawMegaUnitAnim(PoolKind(*owner), owner->m_playerId, owner->m_position, m_timeLeft);
        if (IsLocalUnit(*game, *owner))
            level->PlayCommandSound("jump", owner->m_id);
    }
}

bool ActionWaitAnim::SeenByLocalPlayer(Game& game, const Entity& owner) {
    const GamePlayer* local = game.GetPlayerById(game.m_mainPlayerId, true);
    // Alliance is tested first, so an ally's animation is shown even on a tile out of sight or
    // without a terrain.
    if (local && local->IsPlayerAllied(owner.m_playerId))
        return true;
    if (!game.m_terrain)
        return false;
    const int tile = game.m_terrain->GetTileIndexFromPos(owner.m_position.X, owner.m_position.Y);
    // A negative index means no tile, and must be rejected before the fog is queried with it.
    return tile >= 0 && game.m_terrain->GetFog().GetVisibilityFromIndex(tile) == kTileInSight;
}

int ActionWaitAnim::Run(quarn::u32 dt) {
    m_timeLeft -= int(dt);
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return E_RESULT_DONE;
    IMatchHost* level = game->m_level;
    // Visibility is decided again on each run, since sight of the tile can change while the effect
    // plays.
    if (level && m_effect)
        level->ShowEffect(m_effect, SeenByLocalPlayer(*game, *owner));
    // With 250 ms left and steps of 100, the runs leave 150, 50 and -50; the third one reveals the
    // unit.
    if (m_timeLeft > 0)
        return E_RESULT_RUNNING;
    owner->m_ignored = 0;
    owner->m_hidden = 0;
    if (owner->IsOfUnitType(UNIT_ESCHATON_UNIT)) {
        const float ground =
            game->m_terrain ? game->m_terrain->GetGroundUnitZ(owner->m_position.X, owner->m_position.Y) : 0.f;
        // The height is measured from the ground under the unit: ground at 60 gives a z of 800.
        // The level's object is then placed before it is revealed, so it does not show at an
        // earlier position.
        owner->m_position.Z = ground + float(ESCHATON_HEIGHT);
        if (level) {
            level->PlaceEntityObject(owner->m_id, owner->m_position, owner->m_direction);
            level->RevealEntityObject(owner->m_id);
        }
    }
    if (level) {
        if (m_effect)
            level->FreeEffect(m_effect);
        if (IsLocalUnit(*game, *owner))
            level->PlayCommandSound("spawn", owner->m_id);
    }
    m_effect = nullptr;
    return E_RESULT_DONE;
}

void ActionWaitAnim::PostLoadResolvePointers(const EntityManager& entities) {
    Action::PostLoadResolvePointers(entities);
    const Entity* owner = m_entity.get();
    Game* game = Match();
    // An effect already held is kept; requesting another would lose the only pointer to the first.
    if (!owner || !game || !game->m_level || m_effect)
        return;
    // The animation resumes from the saved time; the level gets a copy, so
    // showing it cannot change the time the order counts down.
    int time = m_timeLeft;
    m_effect = game->m_level->DrawMegaUnitAnim(PoolKind(*owner), owner->m_playerId, owner->m_position, time);
}

void ActionWaitAnim::VisitState(IStateSink& sink) const {
    sink.Int("template", m_template);
    sink.Int("timeLeft", m_timeLeft);
}

void ActionWaitAnim::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_template) << quarn::s32(m_timeLeft);
}

bool ActionWaitAnim::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    // Reading into locals leaves both members unchanged when the stream fails.
    quarn::s32 templateIndex = 0, timeLeft = 0;
    stream >> templateIndex >> timeLeft;
    if (stream.HasError())
        return false;
    m_template = templateIndex;
    m_timeLeft = timeLeft;
    return true;
}
