/*
 * Carries a unit through the air to a free spot beside its target. Start charges the cooldown,
 * picks the spot and fixes both ends of the flight; Run then derives the position from the ground
 * distance covered so far, and End closes the leap. The owner's m_jumping flag links the three:
 * Start raises it only once a landing is found, and Run goes straight to End while it is clear.
 */
#include "Gameplay/Core/Actions/ActionJumpOnTarget.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

#include <cmath>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// The owner's "shadow" node, when its scene object has one (never headless).
IGameObjectNode* ShadowNode(const Entity& owner) {
    // Goes through the global game and its level rather than Match(); with either absent the
    // result is null, so callers test it before touching the node.
    Game* game = Game::s_game;
    CGameObject* object = game && game->m_level ? game->m_level->EntityToObj(owner.m_id) : nullptr;
    return object ? object->SaveNamedNode("shadow", CGameObject::ESNN_SHADOW) : nullptr;
}

} // namespace

ActionJumpOnTarget::ActionJumpOnTarget()
    : m_speed(0.f), m_distance(0.f), m_travelled(0.f), m_landing(0.f, 0.f, 0.f), m_start(0.f, 0.f, 0.f),
      m_shadowZ(0.f) {}

bool ActionJumpOnTarget::FindLanding(Game& game, Entity& owner, const Entity& target, vector2df& out) const {
    Terrain* terrain = game.m_terrain;
    if (!terrain)
        return false;
    // The matrix is laid around the target but takes the owner's half size, and it has to be built
    // before the free spot is searched.
    terrain->CreateFineMatrix(game, target.m_position, owner.m_halfSize, m_entity);
    if (!terrain->Micro_FindFreeSpot(out, owner.GetPos2D()))
        return false;
    int ox, oy, sx, sy;
    terrain->GetCoordFromPos(owner.m_position.X, owner.m_position.Y, ox, oy);
    terrain->GetCoordFromPos(out.X, out.Y, sx, sy);
    // A free spot alone is not enough: the line from the owner's cell to the spot's cell must pass
    // too, or the leap is refused.
    return terrain->CheckLine(ox, oy, sx, sy);
}

void ActionJumpOnTarget::Start(const ManagedPtr<Entity>& target) {
    m_target = target;
    m_speed = SPEED;
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return;
    // The chase reads the leap's readiness from the same slot.
    if (!owner->m_cooldowns.empty())
        owner->m_cooldowns[0] = COOLDOWN;
    vector2df spot;
    const Entity* aim = m_target.get();
    // The cooldown is already charged here, so a refused leap still costs the full 4000 ms.
    if (!aim || !FindLanding(*game, *owner, *aim, spot)) {
        owner->m_jumping = 0;
        return;
    }
    owner->m_jumping = 1;
    // Walkers keep off the landing spot until the unit is down.
    game->m_fakeCollisions.push_back(Game::FakeCollision{spot.X, spot.Y, owner->m_halfSize, m_entity});
    m_landing = vector3df(spot.X, spot.Y, game->m_terrain->GetGroundUnitZ(spot.X, spot.Y));
    // Both ends stay fixed for the whole flight: a target that moves later changes the unit's
    // facing in Run, not its landing.
    m_start = owner->m_position;
    m_travelled = 0.f;
    const float dx = m_landing.X - m_start.X;
    const float dy = m_landing.Y - m_start.Y;
    m_distance = float(std::sqrt(double(dx * dx + dy * dy)));
    if (IGameObjectNode* shadow = ShadowNode(*owner))
        m_shadowZ = shadow->GetPosition().Z;
}

int ActionJumpOnTarget::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager || !owner->m_jumping)
        return End(dt);
    // A 50 ms tick adds 50 * 1.6 = 80 units. Over a distance of 320, four ticks give t = 0.25,
    // 0.5, 0.75 and 1; the fifth exceeds 1 and ends the leap.
    m_travelled += float(dt) * m_speed;
    // A leap of length 0 lands at once (t is infinite, or NaN for a tick of
    // 0 ms, which lands as well rather than placing the unit nowhere).
    const float t = m_travelled / m_distance;
    if (!(t <= 1.f)) {
        owner->m_position = m_landing;
        return End(dt);
    }
    owner->m_position.X = m_start.X + t * (m_landing.X - m_start.X);
    owner->m_position.Y = m_start.Y + t * (m_landing.Y - m_start.Y);
    // With both ends at height 0, t = 0.25 gives 0.25 * 0.75 * 1000 = 187.5, and t = 0.5 gives the
    // peak of 250. The lift vanishes at t = 1, so the arc meets the landing height without a jump.
    owner->m_position.Z = m_start.Z + t * (m_landing.Z + (1.f - t) * float(LIFT) - m_start.Z);
    owner->SetAnim(*game->m_entityManager, ANIM_JUMP, true, true, true);
    if (const Entity* target = m_target.get())
        owner->SetDirectionToTarget(*target);
    return E_RESULT_RUNNING;
}

int ActionJumpOnTarget::End(quarn::u32) {
    if (Entity* owner = m_entity.get()) {
        owner->m_jumping = 0;
        if (IGameObjectNode* shadow = ShadowNode(*owner)) {
            const vector3df at = shadow->GetPosition();
            shadow->SetPosition(vector3df(at.X, at.Y, m_shadowZ));
        }
    }
    return E_RESULT_DONE;
}

// The shadow's height is the scene's and differs between a headless and a
// presented run; no tick reads it.
void ActionJumpOnTarget::VisitState(IStateSink& sink) const {
    sink.Float("speed", m_speed);
    sink.Float("distance", m_distance);
    sink.Float("travelled", m_travelled);
    VisitVector(sink, "landing", m_landing);
    VisitVector(sink, "start", m_start);
}

void ActionJumpOnTarget::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_speed << m_distance << m_travelled << m_landing << m_start << m_shadowZ;
}

bool ActionJumpOnTarget::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    // Must mirror the write order: all the values are floats, so a swap on one side would mix up
    // fields without raising a stream error.
    stream >> m_speed >> m_distance >> m_travelled >> m_landing >> m_start >> m_shadowZ;
    return !stream.HasError();
}
