/*
 * Strikes enemy ground units in a triangle in front of the owner, once, then keeps the order
 * running for a set time. Start works out the triangle from the owner's position and facing, has
 * HitUnitsInside buff and damage the units in it, and sets the animation. Run only counts the time
 * down, so units that enter the area later are not hit. The triangle stays in the members and is
 * saved with the rest.
 */
#include "Gameplay/Core/Actions/ActionDisgorge.h"

#include "Gameplay/Core/Actions/ActionBuff.h"
#include "Gameplay/Core/Match/EnemyUnits.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

#include <cmath>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

// The parameters run length, half-width, damage, while the members and the saved form run length,
// damage, half-width. All are plain ints, so a swapped pair compiles without complaint.
ActionDisgorge::ActionDisgorge(int length, int halfWidth, int damage, int duration, int buffValue, int buffParam)
    : m_length(length),
      m_damage(damage),
      m_halfWidth(halfWidth),
      m_timeLeft(duration),
      m_buffValue(buffValue),
      m_buffParam(buffParam),
      m_origin(0.f, 0.f),
      m_cornerA(0.f, 0.f),
      m_cornerB(0.f, 0.f) {}

// Both cross products are taken against the same line, and their dot product is negative only when
// they point in opposite directions. For the line (0,0) to (10,0), the points (1,2) and (3,-1)
// give Z values of 20 and -10; the product is -200, so they lie on different sides.
bool ActionDisgorge::SameSide(const vector3df& p1, const vector3df& p2, const vector3df& a, const vector3df& b) {
    const vector3df line = b - a;
    const vector3df c1 = line.crossProduct(p1 - a);
    const vector3df c2 = line.crossProduct(p2 - a);
    return c1.dotProduct(c2) >= 0.f;
}

bool ActionDisgorge::InTriangle(const vector2df& p, const vector2df& a, const vector2df& b, const vector2df& c) {
    const vector3df P(p.X, p.Y, 0.f), A(a.X, a.Y, 0.f), B(b.X, b.Y, 0.f), C(c.X, c.Y, 0.f);
    // A flat triangle (no length, no width, no facing) has every point on
    // its lines, so the side tests would take in the whole map: it holds none.
    if ((B - A).crossProduct(C - A).Z == 0.f)
        return false;
    // The point must lie on the same side of each edge as the corner opposite that edge.
    return SameSide(P, A, B, C) && SameSide(P, B, A, C) && SameSide(P, C, A, B);
}

void ActionDisgorge::Start() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return;
    m_origin = owner->GetPos2D();
    vector2df d(owner->m_direction.X, owner->m_direction.Y);
    // The facing is scaled to length 1 so that m_length and m_halfWidth are in world units. A zero
    // facing is left as it is: both corners then fall on the origin, and the flat triangle hits
    // nobody.
    const float length = std::sqrt(d.X * d.X + d.Y * d.Y);
    if (length != 0.f)
        d = vector2df(d.X / length, d.Y / length);
    const vector2df c(m_origin.X + float(m_length) * d.X, m_origin.Y + float(m_length) * d.Y);
    // The corners lie at right angles to the facing. From (0,0) with facing (0.6,0.8), length 100
    // and half-width 50, the middle of the far line is (60,80), corner A is (20,110) and corner B
    // is (100,50).
    m_cornerA = vector2df(c.X - float(m_halfWidth) * d.Y, c.Y + float(m_halfWidth) * d.X);
    m_cornerB = vector2df(c.X + float(m_halfWidth) * d.Y, c.Y - float(m_halfWidth) * d.X);
    HitUnitsInside(*game, *owner);
    EntityManager& manager = *game->m_entityManager;
    owner->SetAnim(manager, ANIM_PUKE, false, true, true);
    owner->m_queuedAnim = ANIM_IDLE;
    owner->m_queuedAnimLoop = 1;
}

void ActionDisgorge::HitUnitsInside(Game& game, Entity& owner) {
    EntityManager& manager = *game.m_entityManager;
    // The units are taken first: a hit may kill one and change its owner's list.
    std::vector<ManagedPtr<Entity>> hits;
    ForEachEnemyUnit(game, owner, [&](const ManagedPtr<Entity>& handle) {
        const Entity* unit = handle.get();
        if (unit && unit->m_layer != EML_AIR && InTriangle(unit->GetPos2D(), m_origin, m_cornerA, m_cornerB))
            hits.push_back(handle);
        return true;
    });
    for (const ManagedPtr<Entity>& handle : hits) {
        Entity* unit = handle.get();
        // An earlier hit in this loop may have taken this unit out of play, so its handle is read
        // again here.
        if (!unit)
            continue;
        ActionBuff* buff = new ActionBuff(false, m_buffParam);
        buff->SetReloadBonus(m_buffValue);
        // The buff goes on before the damage, so a unit that the hit kills is not given a new
        // behaviour after its death.
        unit->PushBehavior(buff);
        buff->Start();
        unit->DamageEntity(manager, owner.m_playerId, ManagedPtr<Entity>(), m_damage, 1.f);
    }
}

int ActionDisgorge::Run(quarn::u32 dt) {
    // The time is tested before it is reduced, and exactly 0 still counts as running. With 100 ms
    // and 50 ms ticks it goes 100, 50, 0, -50, and the fourth run ends the order.
    if (m_timeLeft < 0)
        return E_RESULT_DONE;
    m_timeLeft -= int(dt);
    return E_RESULT_RUNNING;
}

void ActionDisgorge::VisitState(IStateSink& sink) const {
    sink.Int("length", m_length);
    sink.Int("damage", m_damage);
    sink.Int("halfWidth", m_halfWidth);
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("buffValue", m_buffValue);
    sink.Int("buffParam", m_buffParam);
    sink.Float("originX", m_origin.X);
    sink.Float("originY", m_origin.Y);
    sink.Float("cornerAX", m_cornerA.X);
    sink.Float("cornerAY", m_cornerA.Y);
    sink.Float("cornerBX", m_cornerB.X);
    sink.Float("cornerBY", m_cornerB.Y);
}

void ActionDisgorge::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_length) << quarn::s32(m_damage) << quarn::s32(m_halfWidth) << quarn::s32(m_timeLeft)
           << quarn::s32(m_buffValue) << quarn::s32(m_buffParam) << m_origin << m_cornerA << m_cornerB;
}

// The values are read into locals first, so a stream error leaves this class's own fields as they
// were.
bool ActionDisgorge::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 length = 0, damage = 0, halfWidth = 0, timeLeft = 0, buffValue = 0, buffParam = 0;
    vector2df origin, a, b;
    stream >> length >> damage >> halfWidth >> timeLeft >> buffValue >> buffParam >> origin >> a >> b;
    if (stream.HasError())
        return false;
    m_length = length;
    m_damage = damage;
    m_halfWidth = halfWidth;
    m_timeLeft = timeLeft;
    m_buffValue = buffValue;
    m_buffParam = buffParam;
    m_origin = origin;
    m_cornerA = a;
    m_cornerB = b;
    return true;
}
