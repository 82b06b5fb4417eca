/*
 * Runs one match object: its health, its owner, and the orders and behaviours whose Action
 * pointers it owns and deletes. Init sets the health before calling SetPlayer, which registers the
 * entity with the manager only while health is above zero. Each tick Update runs the orders from
 * the front and then, if health remains, the behaviours. The result of each Run decides whether an
 * action is deleted, whether the order below also runs, or whether the manager removes the whole
 * entity.
 */
#include "Gameplay/Core/Entity.h"

#include "Gameplay/Core/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/GamePlayer.h"
#include "Gameplay/Core/EntityManager.h"
#include "Gameplay/Core/Game.h"

#include "quarn/core/quarnMath.h"

// One below the first id, because NextUniqueId increments before it returns.
int Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;

namespace {

bool IsFinished(int result) {
    return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE;
}

} // namespace

Entity::Entity(int id)
    : m_id(id != 0 ? id : NextUniqueId()),
      m_targetId(-1),
      m_playerId(0),
      m_kinds(0),
      m_health(0.f),
      m_maxHealth(0.f),
      m_direction(0.f, -1.f, 0.f),
      m_position(0.f, 0.f, 0.f),
      m_jumping(0),
      m_snapshotIndex(0),
      m_visible(0),
      m_hidden(0),
      m_layer(0),
      m_halfSize(0),
      m_microHalfSize(0),
      m_microX(0),
      m_microY(0),
      m_visionTile(-1),
      m_props(nullptr) {}

Entity::~Entity() {
    ResetBehaviors();
    ResetActions();
}

void Entity::Init(EntityManager& manager, const SEntitySpawn& spawn) {
    m_kinds = spawn.kinds;
    m_layer = spawn.layer;
    m_halfSize = spawn.halfSize;
    // Widening to 64 bits keeps the doubling from overflowing. A half size of 60 gives 1 + 4.8,
    // cut to 5, halved to 2, plus 1 = 3; a half size of 0 still gives 1.
    m_microHalfSize = (quarn::core::truncateSaturated32(1 + float(2LL * spawn.halfSize) * 0.04f) >> 1) + 1;
    m_props = spawn.props;
    m_maxHealth = spawn.health;
    m_health = spawn.health;
    // Replaces the constructor's 0, so that SetPlayer reports -1 as the previous owner and not
    // player 0.
    m_playerId = -1;
    SetPlayer(manager, spawn.ownerId, true);
}

void Entity::SetPlayer(EntityManager& manager, int playerId, bool /*initial*/) {
    const int previous = m_playerId;
    m_playerId = playerId;
    // A dead entity stays out of its owners' lists.
    if (m_health > 0.f)
        manager.UpdateEntityLists(m_self, previous);
}

void Entity::PushAction(Action* action) {
    m_actions.push_front(action);
    action->AttachToEntity(m_self);
}

void Entity::PushBehavior(Action* action) {
    m_behaviors.push_back(action);
    action->AttachToEntity(m_self);
}

int Entity::GetActionType() const {
    return m_actions.empty() ? 0 : m_actions.front()->GetType();
}

void Entity::ResetActions() {
    m_lastAggressor.DecRef();
    while (!m_actions.empty()) {
        Action* top = m_actions.front();
        m_actions.pop_front();
        delete top;
    }
    m_targetId = -1;
}

void Entity::ResetBehaviors() {
    while (!m_behaviors.empty()) {
        Action* first = m_behaviors.front();
        m_behaviors.pop_front();
        delete first;
    }
}

bool Entity::Update(EntityManager& manager, quarn::u32 dt) {
    for (std::list<Action*>::iterator it = m_actions.begin(); it != m_actions.end();) {
        const int result = (*it)->Run(dt);
        if (IsFinished(result)) {
            // The finished order's run may have changed the stack; the
            // stack's top is what goes.
            if (!m_actions.empty()) {
                Action* top = m_actions.front();
                m_actions.pop_front();
                delete top;
            }
            break;
        }
        if (result == Action::E_RESULT_DESTROY) {
            DestroyEntity(manager);
            return false;
        }
        // Only E_RESULT_RUN_BELOW lets the next order run in the same tick; any other unfinished
        // result keeps the orders below waiting.
        if (result != Action::E_RESULT_RUN_BELOW)
            break;
        ++it;
    }
    // Health is read after the orders, so an entity they killed skips its behaviours yet still
    // returns true, as it has not been removed.
    if (m_health > 0.f)
        return UpdateBehaviors(manager, dt);
    return true;
}

bool Entity::UpdateBehaviors(EntityManager& manager, quarn::u32 dt) {
    for (std::list<Action*>::iterator it = m_behaviors.begin(); it != m_behaviors.end();) {
        const int result = (*it)->Run(dt);
        if (result == Action::E_RESULT_DESTROY) {
            DestroyEntity(manager);
            return false;
        }
        if (IsFinished(result)) {
            delete *it;
            // Erasing frees only the list node, hence the delete before it; the returned iterator
            // lets the remaining behaviours run this tick.
            it = m_behaviors.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

void Entity::DestroyEntity(EntityManager& manager) { manager.RemoveEntity(m_id); }

bool Entity::IsOfUnitType(int unitType) const {
    if (!m_props || !CGameDatabase::Unit.flag || unitType < 0 || unitType >= SUnitTypeValues::count)
        return false;
    return m_props->typeId == CGameDatabase::Unit[unitType];
}

int Entity::GetSightRange() const { return m_props ? m_props->sightRange : 0; }

bool Entity::IsFactionRevealed(int slot) const {
    return m_props && CGameDatabase::IsFactionRevealed(*m_props, slot);
}

bool Entity::IsEnemy(const Game& game, const ManagedPtr<Entity>& other) const {
    const Entity* entity = other.get();
    if (!entity)
        return false;
    const GamePlayer* owner = game.GetPlayerById(entity->m_playerId, true);
    // The other owner's relations decide: for player 1's entity testing player 2's, an entry held
    // only by player 1 changes nothing.
    return owner && game.GetPlayerById(m_playerId, true) && owner->IsPlayerEnemy(m_playerId);
}

void Entity::UpdateMicroTile(float x, float y) {
    // A fine cell is 25 world units wide, so an offset of 60 falls in cell 2.
    m_microX = quarn::core::truncateSaturated32(x * 0.04f);
    m_microY = quarn::core::truncateSaturated32(y * 0.04f);
}
