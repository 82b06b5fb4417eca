/*
 * Carries out the orders that send selected entities somewhere, set them on a target or hold them
 * in place. An effect that takes parameters reads them first and returns with nothing changed when
 * one is missing or refused. It then walks the selection with a callback that handles one entity:
 * true goes on to the next, false ends the walk. Inside the callback an order is typically given
 * by resetting the entity's actions, pushing the new action and starting it, in that sequence.
 * Whether the command is local or a replay is playing steers sound only, so those two tests never
 * change the course of the match.
 */
#include "Gameplay/Core/Commands/CommandEffects.h"

#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Actions/ActionFollowAttack.h"
#include "Gameplay/Core/Actions/ActionGoMine.h"
#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/AttackArea.h"
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <vector>

namespace {

// One destination per selected entity around the point, in list order: the
// terrain spreads ground units over the free tiles of their zone.
bool GroupDestinations(Command& command, Game& game, const quarn::core::vector3df& point,
                       std::vector<quarn::core::vector2df>& out) {
    // Without a terrain there is nothing to spread over, and the callers drop the whole command.
    if (!game.m_terrain)
        return false;
    game.m_terrain->GetPositions(game, command.Entities(), quarn::core::vector2df(point.X, point.Y), out);
    // Callers index the result with the walk's position and make no bounds check of their own, so
    // a list with fewer or more points than entities is refused here.
    return out.size() == (size_t)command.Entities().Size();
}

// A match without a replay object counts as not playing back. Follow and SetRallyPoint use the
// answer to mute sounds, not to choose what an entity does.
bool IsReplayPlayingBack(const Game& game) { return game.m_replay && game.m_replay->IsPlayingBack(); }

// Replaces the entity's orders with an attack-move to the point, started at
// the command's execution time.
void GiveAttackMove(Entity& entity, const quarn::core::vector2df& to, quarn::u32 time) {
    ::AttackArea* order = new ::AttackArea(to.X, to.Y);
    // The reset has to come before the push, or it would clear the new order along with the old
    // ones.
    entity.ResetActions();
    entity.PushAction(order);
    order->Start(time);
}

} // namespace

// Spreads the group around the point once, before the walk, then gives each unit its own
// destination. A blocked entity leaves its destination unused; the spread is not worked out again
// for the others.
void OrderCommands::Move(Command& command, Game& game) {
    quarn::core::vector3df point;
    std::vector<quarn::core::vector2df> destinations;
    if (!CommandRules::TakeFinitePoint(command, 0, point) || !GroupDestinations(command, game, point, destinations))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int position) {
        // A blocking animation keeps the entity where it is.
        if (entity->m_blocked)
            return true;
        entity->m_holdPosition = 0;
        // An entity that is not a unit gets no move and keeps its actions, though its hold has
        // already been cleared.
        if (entity->IsUnit()) {
            entity->ResetActions();
            entity->IssueMoveAction(*game.m_entityManager, destinations[(size_t)position], true, nullptr);
        }
        return true;
    });
}

// Sends every unit to the very same point, since no group spread is made, and does so without
// needing a terrain.
void OrderCommands::MoveNoCollision(Command& command, Game& game) {
    // Scripts may lead units off the map this way: the point is only made finite.
    quarn::core::vector3df to;
    if (!CommandRules::TakeFinitePoint(command, 0, to))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        entity->m_holdPosition = 0;
        if (!entity->IsUnit())
            return true;
        entity->ResetActions();
        // The path has just two points, where the unit stands now and the target, so it is one
        // straight leg with no route search here.
        PathPoint* path = new PathPoint();
        path->InsertBack(entity->m_position.X, entity->m_position.Y);
        path->InsertBack(to.X, to.Y);
        ActionNoCollisionMove* move = new ActionNoCollisionMove(path);
        entity->PushAction(move);
        move->Start();
        return true;
    });
}

// Uses the same group spread as Move, so each unit patrols to a destination of its own.
void OrderCommands::Patrol(Command& command, Game& game) {
    quarn::core::vector3df point;
    std::vector<quarn::core::vector2df> destinations;
    if (!CommandRules::TakeFinitePoint(command, 0, point) || !GroupDestinations(command, game, point, destinations))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int position) {
        entity->m_holdPosition = 0;
        if (!entity->IsUnit())
            return true;
        entity->ResetActions();
        ActionPatrol* patrol = new ActionPatrol(destinations[(size_t)position]);
        entity->PushAction(patrol);
        patrol->Start(0);
        return true;
    });
}

void OrderCommands::Hold(Command& command, Game& game) {
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // A worker on its way to build gives the building up, with its refund.
        if (ActionBuildLockUnit* build = entity->IsWorker() ? ActionBuildLockUnit::Of(*entity) : nullptr)
            build->DestroyTargetBuilding();
        // The build order is looked up on the entity, so the building has to be given up before
        // this reset clears the actions.
        entity->ResetActions();
        // The mark stays until a later order clears it, as the move, patrol and attack orders here
        // do.
        entity->m_holdPosition = 1;
        return true;
    });
}

void OrderCommands::Follow(Command& command, Game& game) {
    const int32_t* targetId = command.Params().IntValue(0);
    if (!targetId)
        return;
    const bool local = CommandRules::IsLocal(command, game);
    const bool replaying = IsReplayPlayingBack(game);
    const bool fromInput = (command.GetFlags() & Command::FLAG_LOCAL_INPUT) != 0;
    bool acknowledged = false;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // The target is looked up by id afresh for each entity; when it is not found, that entity
        // keeps its present orders.
        ManagedPtr<Entity> target = Command::FindEntityById(game, *targetId);
        if (!target)
            return true;
        // A player sends workers only to the buildings they deliver to;
        // scripts and computer players may send them anywhere.
        if (fromInput && entity->IsWorker() && !target->IsRefinery() && !target->IsEnergyBuilding())
            return true;
        target->StartBlinkSelection();
        entity->ResetActions();
        ActionFollow* follow = new ActionFollow(target->GetId());
        entity->PushAction(follow);
        follow->Start();
        // Sounds play at most once per command, for the first entity that takes the order. During
        // playback the generic sound is left out but the entity's own command sound still plays.
        if (!acknowledged && local && game.m_level) {
            if (!replaying)
                game.m_level->PlaySound("sfx_generic_command");
            game.m_level->PlayCommandSound("Command", entity->m_id);
        }
        acknowledged = true;
        return true;
    });
}

void OrderCommands::SetRallyPoint(Command& command, Game& game) {
    quarn::core::vector3df point;
    const int32_t* targetId = command.Params().IntValue(1);
    if (!targetId || !game.m_terrain || !CommandRules::TakeFinitePoint(command, 0, point))
        return;
    // An id that finds no entity is not an error: the null result is stored below and replaces any
    // earlier rally entity, leaving the point alone.
    const ManagedPtr<Entity> rallyTarget = Command::FindEntityById(game, *targetId);
    const bool audible = CommandRules::IsLocal(command, game) && !IsReplayPlayingBack(game);
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // Buildings still under construction are passed over and keep the rally point they had.
        if (!entity->IsBuilding() || entity->m_constructionLeft != 0)
            return true;
        if (audible && game.m_level)
            game.m_level->PlaySoundEvent("sfx_building_set_waypoint", point, false);
        // The point was only checked to be finite, so it is brought into the visible map before
        // its ground height is read and stored.
        const quarn::core::vector2df clamped = game.m_terrain->GetPointInVisibleMap(point.X, point.Y);
        entity->m_rallyPoint =
            quarn::core::vector3df(clamped.X, clamped.Y, game.m_terrain->GetGroundUnitZ(clamped.X, clamped.Y));
        entity->m_rallyEntity = rallyTarget;
        return true;
    });
}

void OrderCommands::GoMine(Command& command, Game& game) {
    quarn::core::vector3df point;
    if (!CommandRules::TakeMapPoint(command, game, 0, point))
        return;
    const quarn::core::vector2df site(point.X, point.Y);
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // The mining order waits below the walk to its site, on top of
        // whatever the unit was doing.
        entity->PushAction(new ActionGoMine(site));
        ActionGoTo* walk = new ActionGoTo;
        entity->PushAction(walk);
        // Only the walk is started; the mining action beneath it is pushed without a start.
        walk->Start(site.X, site.Y);
        if (CommandRules::IsLocal(command, game) && game.m_level)
            game.m_level->PlaySoundEvent("Build", entity->m_position, false);
        // The first entity alone goes.
        return false;
    });
}

void OrderCommands::GoMegamite(Command& command, Game& game) {
    // The unit table is indexed only once its flag is set; otherwise the command does nothing.
    if (!CGameDatabase::Unit.flag)
        return;
    const int megamite = CGameDatabase::Unit[UNIT_MEGAMITE_UNIT];
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        entity->TransformInto(*game.m_entityManager, megamite);
        // Four draws in this order on every peer: two distances, two signs.
        const int m1 = game.m_seed.Below(100);
        const int m2 = game.m_seed.Below(100);
        const int s1 = game.m_seed.Below(2);
        const int s2 = game.m_seed.Below(2);
        // The sign draw picks the side and the distance draw adds to a base of 200: with m1 = 30
        // and s1 = 0, dx is -230; with s1 = 1 it is 230.
        const int dx = (200 + m1) * (s1 == 1 ? 1 : -1);
        const int dy = (200 + m2) * (s2 == 1 ? 1 : -1);
        const quarn::core::vector2df point(entity->m_position.X + (float)dx, entity->m_position.Y + (float)dy);
        // Issued after the transformation, so the entity receives the walk in its new form.
        entity->IssueMoveAction(*game.m_entityManager, point, true, nullptr);
        // The first entity alone goes.
        return false;
    });
}

void OrderCommands::AttackArea(Command& command, Game& game) {
    quarn::core::vector3df point;
    std::vector<quarn::core::vector2df> destinations;
    if (!CommandRules::TakeFinitePoint(command, 0, point) || !GroupDestinations(command, game, point, destinations))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int position) {
        if (entity->m_blocked)
            return true;
        entity->m_holdPosition = 0;
        // Unlike in Move, there is no unit test: any entity that is not blocked gets the
        // attack-move.
        GiveAttackMove(*entity, destinations[(size_t)position], command.GetTime());
        return true;
    });
}

void OrderCommands::Attack(Command& command, Game& game) {
    const int32_t* targetId = command.Params().IntValue(0);
    if (!targetId)
        return;
    const ManagedPtr<Entity> target = Command::FindEntityById(game, *targetId);
    // Checked when the command runs, so a target that has gone or become stealthed since the order
    // was given cancels it for the whole group.
    if (!target || target->m_stealthed)
        return;
    std::vector<quarn::core::vector2df> destinations;
    const quarn::core::vector2df at = target->GetPos2D();
    // The spread is made even if every attacker turns out to be armed, and a failure here drops
    // the command for all. The height is 0 because only X and Y are read.
    if (!GroupDestinations(command, game, quarn::core::vector3df(at.X, at.Y, 0.f), destinations))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int position) {
        if (entity->m_blocked || !target)
            return true;
        entity->m_holdPosition = 0;
        // The weapon is asked for by the target's layer, so one selection can split: some entities
        // chase the target while others attack-move to their places around it.
        if (!entity->GetUsedWeapon(game, target->m_layer)) {
            // Nothing to hit it with: attack-move next to it instead.
            GiveAttackMove(*entity, destinations[(size_t)position], command.GetTime());
            return true;
        }
        entity->ResetActions();
        ActionFollowAttack* order = new ActionFollowAttack;
        entity->PushAction(order);
        order->Start(target);
        return true;
    });
}
