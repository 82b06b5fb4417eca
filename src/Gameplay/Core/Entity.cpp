#include "Gameplay/Core/Entity.h"

#include "Gameplay/Core/Action.h"
#include "Gameplay/Core/EntityManager.h"
#include "Gameplay/Core/Game.h"

#include "quarn/core/quarnAssert.h"

int Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;

namespace {

bool IsFinished(int result) {
    return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE;
}

EntityManager* CurrentEntityManager() {
    return Game::s_game ? Game::s_game->m_entityManager : nullptr;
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
      m_position(0.f, 0.f, 0.f) {}

Entity::~Entity() {
    ResetBehaviors();
    ResetActions();
}

void Entity::Init(const SEntitySpawn& spawn) {
    m_kinds = spawn.kinds;
    m_maxHealth = spawn.health;
    m_health = spawn.health;
    m_playerId = -1;
    SetPlayer(spawn.ownerId, true);
}

void Entity::SetPlayer(int playerId, bool /*initial*/) {
    const int previous = m_playerId;
    m_playerId = playerId;
    // A dead entity stays out of its owners' lists.
    EntityManager* manager = CurrentEntityManager();
    if (m_health > 0.f && manager)
        manager->UpdateEntityLists(m_self, previous);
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

bool Entity::Update(quarn::u32 dt) {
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
            DestroyEntity();
            return false;
        }
        if (result != Action::E_RESULT_RUN_BELOW)
            break;
        ++it;
    }
    if (m_health > 0.f)
        return UpdateBehaviors(dt);
    return true;
}

bool Entity::UpdateBehaviors(quarn::u32 dt) {
    for (std::list<Action*>::iterator it = m_behaviors.begin(); it != m_behaviors.end();) {
        const int result = (*it)->Run(dt);
        if (result == Action::E_RESULT_DESTROY) {
            DestroyEntity();
            return false;
        }
        if (IsFinished(result)) {
            delete *it;
            it = m_behaviors.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

void Entity::DestroyEntity() {
    EntityManager* manager = CurrentEntityManager();
    QUARN_ASSERT(manager != nullptr);
    if (manager)
        manager->RemoveEntity(m_id);
}
