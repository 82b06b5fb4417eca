/*
 * Keeps the level's in-world markers in step with the match by polling it once a frame through
 * Update, which first binds to the level and then refreshes one kind of marker after another.
 * Fixed markers are looked up by index in the level's layout and are hidden or shown, while rally,
 * flow and repair markers are borrowed from the level's pools and handed back when their entity no
 * longer calls for them. Because pool elements can be taken back elsewhere, a kept pointer is
 * checked against the pool before it is reused or freed. The static shoot effect functions stand
 * apart from this state: they place a pool element and leave its return to the lifetime given.
 */
#include "Gamestates/Level/CWorldMarkers.h"

#include "Application/Settings/CDesignSettings.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "quarn/core/quaternion.h"

#include <algorithm>

using quarn::core::vector3df;

namespace {

// Counterpart of hide. The update methods read IsEnabled as "this marker is up", so enabling and
// visibility are changed together.
void show(CGameObject& object) {
    object.Enable(true);
    object.SetVisible(true);
}

// Accepts null so that the result of InterfaceObject can be passed straight in, as bind does for
// levels that lack some markers.
void hide(CGameObject* object) {
    if (!object)
        return;
    object->SetVisible(false);
    object->Enable(false);
}

// An object without a scene node is left as it is.
void setLayer(CGameObject& object, int layer) {
    if (IGameObjectNode* node = object.GetSceneNode())
        node->SetRenderLayer(layer);
}

// Without a terrain the ground counts as height 0, so markers can still be placed.
float groundZ(const Game& game, float x, float y) { return game.m_terrain ? game.m_terrain->GetGroundUnitZ(x, y) : 0.f; }

// Restarts the marker's "click" clip, once; false when it has none.
bool restartClick(CGameObject& marker) {
    // A missing animation component and a missing clip both end as -1, so callers have one failure
    // to handle.
    IAnimationComponent* animation = marker.GetAnimation();
    const int clip = animation ? animation->FindClip("click") : -1;
    if (clip < 0)
        return false;
    animation->PlayClip(clip);
    // Looping has to be off, because clickOver reports an end only for a controller that does not
    // loop; a looping marker would never be hidden.
    if (SAnimationController* controller = animation->GetController())
        controller->loop = false;
    return true;
}

// The marker's clip has played out (or there is none to play).
bool clickOver(CGameObject& marker) {
    IAnimationComponent* animation = marker.GetAnimation();
    const SAnimationController* controller = animation ? animation->GetController() : nullptr;
    // With no controller or no clip chosen there is nothing to wait for, so the marker counts as
    // finished. Markers without a "click" clip reach this point once their plain time has run out.
    if (!controller || controller->clipId < 0)
        return true;
    return controller->ended && !controller->loop;
}

// Folds a missing selection manager, a missing list and an empty list into null, so a caller with
// a non-null result may read the first id without a size check.
const EntityList* liveSelection(const Game& game) {
    const EntityList* selection = game.m_selection ? game.m_selection->GetCurrentSelection() : nullptr;
    return selection && !selection->IsEmpty() ? selection : nullptr;
}

// The point (-1, -1, -1) stands for "none". One differing coordinate is enough to make it a real
// point, so (-1, 40, 0) counts as set.
bool hasRallyPoint(const Entity& e) {
    return e.m_rallyPoint.X != -1.f || e.m_rallyPoint.Y != -1.f || e.m_rallyPoint.Z != -1.f;
}

// A finished refinery or energy building: its flow goes to the delivery
// building. One under construction has no flow yet.
bool isResourceBuilding(const Entity& e) {
    return (e.IsRefinery() || e.IsEnergyBuilding()) && e.m_constructionLeft == 0;
}

// The owner's command centre (of the building's race) nearest the building;
// the first of equal distances; null when it has none.
const Entity* nearestDelivery(const Game& game, const Entity& building) {
    const CGameDatabase* database = game.GetDatabase();
    // The unit table and the building's own props are both needed for the race lookup below, so a
    // gap in either ends the search with null.
    if (!database || !game.m_entityManager || !building.m_props || !CGameDatabase::Unit.flag)
        return nullptr;
    // The command centre template is translated to the building's race first, since the candidates
    // are compared by the type id of that race's version.
    const UnitProps* centre = database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_COMMAND_CENTER], building.m_props->race);
    if (!centre)
        return nullptr;
    const Entity* best = nullptr;
    float bestDistance = 0.f;
    for (const auto& handle : game.m_entityManager->GetPlayerBuildingsById(building.m_playerId)) {
        const Entity* candidate = handle.get();
        if (!candidate || !candidate->m_props || candidate->m_props->typeId != centre->typeId)
            continue;
        // Squared lengths order the same way as lengths and save the root: 300 against 400 units
        // is compared as 90000 against 160000.
        const float distance = (candidate->m_position - building.m_position).getLengthSQ();
        // The strict comparison keeps the earlier candidate when two are equally far, so the
        // choice follows the order of the player's building list.
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Turns the number of workers stored in the building into an animation speed for its flow marker.
// The speeds come from the design settings, or from the built-in defaults when no settings
// instance exists. With the defaults, a refinery holding 3 workers gives 5, and one holding 9 is
// capped at index 7 and gives 16.
float flowSpeed(const Entity& building) {
    const CDesignSettings* design = CDesignSettings::instance();
    const size_t workers = building.StoredWorkerHealth().size();
    if (building.IsRefinery()) {
        static const float defaults[8] = {2, 3, 4, 5, 7, 10, 13, 16};
        const float values[8] = {
            design ? design->FLOW_SPEED_RES_0 : defaults[0], design ? design->FLOW_SPEED_RES_1 : defaults[1],
            design ? design->FLOW_SPEED_RES_2 : defaults[2], design ? design->FLOW_SPEED_RES_3 : defaults[3],
            design ? design->FLOW_SPEED_RES_4 : defaults[4], design ? design->FLOW_SPEED_RES_5 : defaults[5],
            design ? design->FLOW_SPEED_RES_6 : defaults[6], design ? design->FLOW_SPEED_RES_7 : defaults[7]};
        // More workers than speeds: the fastest.
        return values[std::min<size_t>(workers, 7)];
    }
    // Buildings other than refineries have four speeds, so the index is capped at 3: with the
    // defaults, 3 workers or more give 5.
    static const float defaults[4] = {2, 3, 4, 5};
    const float values[4] = {design ? design->FLOW_SPEED_ENERGY_0 : defaults[0],
                             design ? design->FLOW_SPEED_ENERGY_1 : defaults[1],
                             design ? design->FLOW_SPEED_ENERGY_2 : defaults[2],
                             design ? design->FLOW_SPEED_ENERGY_3 : defaults[3]};
    return values[std::min<size_t>(workers, 3)];
}

bool handedOut(const CLevel& level, int poolType, const CGameObject* element) {
    return CWorldMarkers::IsHandedOut(level, poolType, element);
}

} // namespace

// Scans the used part of the pool for the address and never dereferences the element, which is why
// a stale pointer may be passed. A null element or a missing pool gives false. The cost grows with
// the number of used elements.
bool CWorldMarkers::IsHandedOut(const CLevel& level, int poolType, const CGameObject* element) {
    const CPool* pool = element ? level.GetPool(poolType) : nullptr;
    for (uint32_t i = 0; pool && i < pool->GetUsed(); ++i)
        if (pool->At(i) == element)
            return true;
    return false;
}

// The index is tested for being negative before the cast to size_t, where a negative value would
// turn into a huge one.
CGameObject* CWorldMarkers::InterfaceObject(const CLevel& level, int index) {
    const std::vector<CGameObject*>& objects = level.GetLayout().interfaceObjects;
    return index >= 0 && size_t(index) < objects.size() ? objects[size_t(index)] : nullptr;
}

// Drops the pointers without freeing pool elements, because the level they came from may already
// be gone. For a level that still exists, its elements would stay handed out.
void CWorldMarkers::Forget() {
    m_level = nullptr;
    m_rally.clear();
    m_rallyLines.clear();
    std::fill(std::begin(m_repair), std::end(m_repair), nullptr);
    m_plainLeft[0] = m_plainLeft[1] = 0;
}

// Runs the reset when the level's address differs from the remembered one, so calling it each
// frame is cheap. A new level built at the same address is noticed only if Forget ran in between,
// which Update does when it is given no level.
void CWorldMarkers::bind(CLevel& level) {
    if (m_level == &level)
        return;
    Forget();
    m_level = &level;
    for (int i = 0; i < INTERFACE_OBJECT_COUNT; ++i)
        hide(InterfaceObject(level, i));
}

void CWorldMarkers::Update(CLevel* level, const Game* game, float dt) {
    // A null level clears the records, whereas a missing game or the menu level just skips the
    // frame and keeps them.
    if (!level || !game || level->IsMenuLevel()) {
        if (!level)
            Forget();
        return;
    }
    // Must come before the updates, so that none of them works on pointers kept from another
    // level.
    bind(*level);
    UpdateAOETarget(*level, game->m_aoeTargeting, game->m_aoeTargetPosition);
    UpdateRepairAnims(*level, *game);
    // The fraction of a millisecond is dropped here: a frame of 16.7 ms counts as 16 towards the
    // plain marker time.
    UpdateClickTargets(*level, int(dt));
    UpdateRallyTargets(*level, *game);
    UpdatePatrolFlags(*level, *game);
}

// The height passed in point is replaced by the ground height. May be called before the first
// Update of a level, hence its own bind; without it, the next Update would bind and hide the
// marker just shown.
void CWorldMarkers::RestartClickTarget(CLevel& level, const Game& game, vector3df point, int type) {
    bind(level);
    point.Z = groundZ(game, point.X, point.Y);
    const int index = type == 1 ? CLICK_TARGET_B : CLICK_TARGET_A;
    // Placing marker A takes B down, but placing B leaves A to run out by itself.
    if (index == CLICK_TARGET_A)
        hide(InterfaceObject(level, CLICK_TARGET_B));
    CGameObject* marker = InterfaceObject(level, index);
    if (!marker)
        return;
    // Chooses how the marker will end: a restarted clip is timed by its own end, a model without
    // one by the countdown. The index fits m_plainLeft because the two click targets are entries 0
    // and 1 of the enum.
    m_plainLeft[index] = restartClick(*marker) ? 0 : PLAIN_MARKER_MS;
    marker->SetPosition(point);
    marker->SetScale(vector3df(2.f, 2.f, 2.f));
    setLayer(*marker, MARKER_LAYER);
    show(*marker);
}

// Hides each tap marker when its countdown and its clip are both over. A plain marker at 16 ms a
// frame has 8 ms left after 37 updates and goes on the 38th.
void CWorldMarkers::UpdateClickTargets(CLevel& level, int dt) {
    for (int index : {CLICK_TARGET_A, CLICK_TARGET_B}) {
        CGameObject* marker = InterfaceObject(level, index);
        if (!marker || !marker->IsEnabled())
            continue;
        if (m_plainLeft[index] > 0) {
            // A negative frame time is taken as 0, so it cannot lengthen the countdown.
            m_plainLeft[index] -= std::max(dt, 0);
            if (m_plainLeft[index] > 0)
                continue;
        }
        if (clickOver(*marker))
            hide(marker);
    }
}

// Shows the two ends of the patrol of the first selected entity, provided it belongs to the main
// player. The flags are derived anew from the selection each time, so deselecting the unit or
// ending the patrol hides them on the next update.
void CWorldMarkers::UpdatePatrolFlags(CLevel& level, const Game& game) {
    const EntityList* selection = liveSelection(game);
    const ManagedPtr<Entity> first = selection && game.m_entityManager
                                         ? game.m_entityManager->FindEntity(selection->GetIds()[0])
                                         : ManagedPtr<Entity>();
    const ActionPatrol* patrol = first && first->m_playerId == game.m_mainPlayerId
                                     ? dynamic_cast<const ActionPatrol*>(first->FindActionByType(ACTION_PATROL))
                                     : nullptr;
    for (int i = 0; i < 2; ++i) {
        CGameObject* flag = InterfaceObject(level, PATROL_FLAG_FIRST + i);
        if (!flag)
            continue;
        if (!patrol) {
            hide(flag);
            continue;
        }
        // The first flag takes the far end, the second the home end. The ends are flat points, so
        // the height comes from the terrain plus the lift.
        const quarn::core::vector2df& end = i == 0 ? patrol->GetFarEnd() : patrol->GetHomeEnd();
        const vector3df at(end.X, end.Y, groundZ(game, end.X, end.Y) + PATROL_FLAG_LIFT);
        // The flag is planted once; it stays while the patrol lasts.
        if (!flag->IsEnabled() || !(flag->GetPosition() == at)) {
            restartClick(*flag);
            flag->SetPosition(at);
            setLayer(*flag, MARKER_LAYER);
            show(*flag);
        }
    }
}

// Follows the targeting point while shown is true. The point's own height is used, raised by
// AOE_LIFT, without asking the terrain.
void CWorldMarkers::UpdateAOETarget(CLevel& level, bool shown, vector3df point) {
    CGameObject* marker = InterfaceObject(level, AOE_TARGET);
    if (!marker)
        return;
    if (!shown) {
        hide(marker);
        return;
    }
    point.Z += AOE_LIFT;
    // The clip starts on the change from hidden to shown; later frames only move the marker and
    // let the clip run on.
    if (!marker->IsEnabled())
        restartClick(*marker);
    marker->SetPosition(point);
    setLayer(*marker, MARKER_LAYER);
    show(*marker);
}

// Gives the marker back if the pool still counts it as handed out, then drops the record. The
// erase shifts later records down, so iterators and indices from this one on are no longer valid
// for the caller.
void CWorldMarkers::freeRally(CLevel& level, size_t index) {
    if (handedOut(level, m_rally[index].pool, m_rally[index].marker))
        level.StopAndFreePoolObject(m_rally[index].marker);
    m_rally.erase(m_rally.begin() + long(index));
}

// Works by mark and sweep: records start unseen, the selected entities that need a marker mark
// theirs or get a new one, and what is still unseen at the end is freed. Lines are rebuilt from
// nothing on each call.
void CWorldMarkers::UpdateRallyTargets(CLevel& level, const Game& game) {
    m_rallyLines.clear();
    for (SRallyRecord& record : m_rally)
        record.seen = false;
    const EntityList* selection = liveSelection(game);
    bool deliverySearched = false;
    const Entity* delivery = nullptr;
    for (size_t i = 0; selection && game.m_entityManager && i < selection->GetIds().size(); ++i) {
        const ManagedPtr<Entity> handle = game.m_entityManager->FindEntity(selection->GetIds()[i]);
        const Entity* e = handle.get();
        if (!e)
            continue;
        const bool resource = isResourceBuilding(*e);
        // A rally point is shown for the main player's own entities, and for a finished resource
        // building whoever owns it.
        const bool rally = hasRallyPoint(*e) && (e->m_playerId == game.m_mainPlayerId || resource);
        if (!rally && resource && !deliverySearched) {
            // Searched once, for the first resource building; the others
            // of the selection point to the same one.
            deliverySearched = true;
            delivery = nearestDelivery(game, *e);
        }
        if (!rally && !(resource && delivery))
            continue;
        // A rally point takes precedence over the flow, so a refinery with one uses the rally
        // pool. The pool number also tells the two kinds of record apart below.
        const int pool = rally ? RALLY_POOL : e->IsEnergyBuilding() ? ENERGY_FLOW_POOL : REFINERY_FLOW_POOL;
        auto found = std::find_if(m_rally.begin(), m_rally.end(),
                                  [e](const SRallyRecord& r) { return r.entityId == e->m_id; });
        if (found != m_rally.end() && (found->pool != pool || !handedOut(level, found->pool, found->marker))) {
            // Turned from flow to rally (or back): a marker of the other kind.
            freeRally(level, size_t(found - m_rally.begin()));
            // The erase made the iterator invalid; setting it to the end sends this entity into
            // the branch that fetches a new marker.
            found = m_rally.end();
        }
        if (found == m_rally.end()) {
            // An exhausted pool leaves the entity without a marker for this frame, and the next
            // update tries again.
            CGameObject* marker = level.GetPoolObject(pool);
            if (!marker)
                continue;
            marker->PlayAnimationForce("idle");
            marker->SetCurrentAnimationLoop(true);
            setLayer(*marker, RALLY_LAYER);
            // The push may move the vector's storage, so the iterator is taken afresh afterwards.
            m_rally.push_back({e->m_id, marker, pool, false});
            found = m_rally.end() - 1;
        }
        found->seen = true;
        CGameObject& marker = *found->marker;
        if (rally) {
            const vector3df point(e->m_rallyPoint.X, e->m_rallyPoint.Y,
                                  groundZ(game, e->m_rallyPoint.X, e->m_rallyPoint.Y));
            marker.SetPosition(point);
            show(marker);
            m_rallyLines.push_back(quarn::core::line3df(e->m_position + vector3df(0, 0, RALLY_LIFT),
                                                        point + vector3df(0, 0, RALLY_LIFT)));
            continue;
        }
        // From here on the marker is a flow, and delivery is not null because of the test above.
        vector3df d = delivery->m_position - e->m_position;
        // A zero vector has no direction to normalize, so it is kept as it is and the marker then
        // stands at the building's centre.
        if (d.getLengthSQ() > 0.f)
            d.normalize();
        quarn::core::quaternion rotation;
        // Turns the marker from its rest direction, negative Y, to the direction of delivery.
        rotation.rotationFromTo(vector3df(0.f, -1.f, 0.f), d);
        marker.SetRotationQuaternion(rotation);
        marker.SetCurrentAnimationSpeed(flowSpeed(*e));
        // With a unit direction this puts the marker on the building's edge: for a radius of 150
        // it stands 150 units from the centre, raised by RALLY_LIFT.
        marker.SetPosition(e->m_position + d * e->m_radius + vector3df(0, 0, RALLY_LIFT));
        show(marker);
    }
    // Runs backwards because freeRally erases; the records still to be visited keep their indices.
    for (size_t i = m_rally.size(); i-- > 0;)
        if (!m_rally[i].seen)
            freeRally(level, i);
}

// Slots are filled in entity order and are not tied to an entity, so an animation may pass from
// one to another when the list changes. If five slots were in use and three entities qualify now,
// slots 0 to 2 are placed anew and 3 and 4 are given back.
void CWorldMarkers::UpdateRepairAnims(CLevel& level, const Game& game) {
    int used = 0;
    if (game.m_entityManager) {
        for (const auto& handle : game.m_entityManager->GetEntities()) {
            const Entity* e = handle.get();
            if (used == REPAIR_SLOTS)
                break;
            if (!e || !e->m_beingRepaired || !e->m_visible)
                continue;
            // The slot is used up even when the pool has no element for it, so the number of pool
            // requests in a frame stays within REPAIR_SLOTS.
            const int slot = used++;
            // An element the pool has taken back may serve something else by now, so the pointer
            // is dropped and a new one requested.
            if (!handedOut(level, REPAIR_POOL, m_repair[slot]))
                m_repair[slot] = nullptr;
            if (!m_repair[slot]) {
                m_repair[slot] = level.GetPoolObject(REPAIR_POOL);
                if (!m_repair[slot])
                    continue;
            }
            CGameObject& animation = *m_repair[slot];
            setLayer(animation, MARKER_LAYER);
            animation.SetPosition(e->m_position);
            animation.SetOrientation(-e->m_direction, vector3df(0.f, 0.f, 1.f));
            show(animation);
        }
    }
    // Also clears all slots when there is no entity manager, since used is then still 0.
    for (int slot = used; slot < REPAIR_SLOTS; ++slot) {
        if (handedOut(level, REPAIR_POOL, m_repair[slot]))
            level.StopAndFreePoolObject(m_repair[slot]);
        m_repair[slot] = nullptr;
    }
}

// The caller gets a pointer to an element the pool still manages. Null means that the pool had
// nothing to give.
CGameObject* CWorldMarkers::StartShootEffectAtPos(CLevel& level, int pool, const vector3df& at, int lifetime) {
    CGameObject* effect = level.GetPoolObject(pool);
    if (!effect)
        return nullptr;
    effect->SetPosition(at);
    setLayer(*effect, MARKER_LAYER);
    show(*effect);
    if (CPoolComponent* pooled = dynamic_cast<CPoolComponent*>(effect->GetComponent(ECT_POOL)))
        pooled->Init(lifetime);
    // With looping on, the clip would have no end for the lifetime of -1 to wait for.
    if (lifetime == -1)
        effect->SetCurrentAnimationLoop(false);
    return effect;
}

bool CWorldMarkers::ShootEffectPosition(const Entity& source, const Entity& target, vector3df& at) {
    const vector3df d = target.m_position - source.m_position;
    const float length = d.getLength();
    // Stops before the division by length below.
    if (length == 0.f)
        return false;
    // At a distance of 1000 and a target radius of 200 the effect stands 800 from the source. At a
    // distance of 100 and a radius of 150 the difference is -50, so half the distance, 50, is
    // used.
    float w = length - target.m_radius;
    if (w < 0.f)
        w = length * 0.5f;
    at = source.m_position + d * (w / length);
    at.Z += SHOOT_EFFECT_LIFT;
    // The building lift is added to the common one, which makes 300 in total over the point on the
    // line.
    if (target.IsBuilding())
        at.Z += SHOOT_EFFECT_BUILDING_LIFT;
    return true;
}

CGameObject* CWorldMarkers::StartShootEffect(CLevel& level, int pool, const Entity& source, const Entity& target,
                                             int lifetime) {
    vector3df at;
    // The position is computed last, so at is filled only for a shot that passed the other tests.
    if (pool < 1 || !target.m_visible || !ShootEffectPosition(source, target, at))
        return nullptr;
    return StartShootEffectAtPos(level, pool, at, lifetime);
}

CGameObject* CWorldMarkers::StartShootEffect(CLevel& level, const Game& game, int sourceId, int targetId,
                                             int lifetime) {
    const IGameObjectHost* host = CGameObject::GetHost();
    if ((host && host->IsOpenGL11()) || !game.m_entityManager || !game.GetDatabase())
        return nullptr;
    const Entity* source = game.m_entityManager->FindEntity(sourceId).get();
    const Entity* target = game.m_entityManager->FindEntity(targetId).get();
    // Both props are needed, since the pool is looked up by the pair of type ids. Order matters
    // there: source first, then target.
    if (!source || !target || !source->m_props || !target->m_props)
        return nullptr;
    const int pool = game.GetDatabase()->GetShootEffect(source->m_props->typeId, target->m_props->typeId);
    return StartShootEffect(level, pool, *source, *target, lifetime);
}
