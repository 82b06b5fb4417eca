/*
 * Implements what actions share: ownership of a nested action, the link to owner and target, and
 * saving and loading. Writing and reading both recurse through the nested chain, one frame inside
 * another, and PostLoadResolvePointers then follows the same chain to turn ids into handles. The
 * continuation is a second, flat pass over that chain, so it can be read only after the frames
 * have rebuilt it.
 */
#include "Gameplay/Core/Actions/Action.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

// Saved actions are rebuilt from their type alone (New), then read their
// own fields; the handles they read are ids until the whole game is in, when
// PostLoadResolvePointers links them. The size table in the save header
// keeps a build whose classes changed from reading such frames at all, so
// a frame's fields carry no version of their own.

namespace {

// 0 stands for no entity, and PostLoadResolvePointers turns it back into an empty handle.
int EntityId(const ManagedPtr<Entity>& handle) {
    const Entity* e = handle.get();
    return e ? e->m_id : 0;
}

} // namespace

Action::Action() : m_subAction(nullptr), m_point(0.f, 0.f), m_loadedOwnerId(0), m_loadedTargetId(0), m_readDepth(0) {}

Action::~Action() {
    // A special move (a leap) must not outlive the order that made it.
    if (Entity* owner = m_entity.get())
        owner->m_jumping = 0;
    // Each nested destructor deletes its own nested action in turn, so the whole chain goes.
    delete m_subAction;
}

Game* Action::Match() { return Game::s_game; }

int Action::Run(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner && owner->m_anim < 0 && game && game->m_entityManager)
        owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
    return E_RESULT_RUNNING;
}

int Action::End(quarn::u32) { return E_RESULT_RUNNING; }

void Action::AttachToEntity(const ManagedPtr<Entity>& entity) {
    m_entity = entity;
    if (m_subAction)
        m_subAction->AttachToEntity(entity);
}

void Action::write_to_stream(RTSStream& stream) const {
    stream << quarn::s32(EntityId(m_entity)) << quarn::s32(EntityId(m_target)) << m_point.X << m_point.Y;
    // Without a nested action this still writes a type of 0, so the reader finds a frame here in
    // either case.
    stream << static_cast<const Action*>(m_subAction);
}

bool Action::read_from_stream(RTSStream& stream) {
    quarn::s32 owner = 0, target = 0;
    stream >> owner >> target >> m_point.X >> m_point.Y;
    m_loadedOwnerId = owner;
    m_loadedTargetId = target;
    // Drops a nested action from before the read; the pointer is cleared at once because the early
    // returns below would otherwise leave it dangling.
    delete m_subAction;
    m_subAction = nullptr;
    if (stream.HasError())
        return false;
    // The outermost action has depth 0, so eight nested ones fit below it. At depth 8 only the
    // closing 0 is accepted, and no further frame is built.
    if (m_readDepth >= MAX_SAVED_NESTING) {
        quarn::u32 type = 0;
        stream >> type;
        if (type == 0)
            return true;
        CGameLog::error("Saved action of type %d nests deeper than %d actions", GetType(), int(MAX_SAVED_NESTING));
        return false;
    }
    bool ok = true;
    m_subAction = ReadFrame(stream, m_readDepth + 1, ok);
    return ok && !stream.HasError();
}

Action* Action::ReadFrame(RTSStream& stream, int depth, bool& ok) {
    quarn::u32 type = 0;
    stream >> type;
    if (stream.HasError()) {
        ok = false;
        return nullptr;
    }
    // A regular end of the chain: ok stays as it was, unlike in the other cases that return null.
    if (type == 0)
        return nullptr;
    if (!IsBuilt(int(type))) {
        CGameLog::error("Saved action of unknown type %u: read as none", type);
        ok = false;
        return nullptr;
    }
    Action* action = New(int(type));
    // Must be set before the read, because read_from_stream checks it against the nesting limit.
    action->m_readDepth = depth;
    if (!action->read_from_stream(stream)) {
        delete action;
        ok = false;
        return nullptr;
    }
    return action;
}

void Action::PostLoadResolvePointers(const EntityManager& entities) {
    m_entity = m_loadedOwnerId != 0 ? entities.FindEntity(m_loadedOwnerId) : ManagedPtr<Entity>();
    m_target = m_loadedTargetId != 0 ? entities.FindEntity(m_loadedTargetId) : ManagedPtr<Entity>();
    if (m_subAction)
        m_subAction->PostLoadResolvePointers(entities);
}

void Action::WriteContinuationChain(RTSStream& stream, const Action* action) {
    for (const Action* a = action; a; a = a->m_subAction) {
        // One byte is enough, as the types end at 40, and 0 is free to mark the end.
        stream << quarn::u8(a->GetType());
        a->WriteContinuation(stream);
    }
    stream << quarn::u8(0);
}

bool Action::ReadContinuationChain(RTSStream& stream, Action* action, const EntityManager& entities) {
    for (Action* a = action; a; a = a->m_subAction) {
        quarn::u8 type = 0;
        stream >> type;
        // The type is compared before any field is read, since the fields carry no length by which
        // a wrong block could be skipped.
        if (stream.HasError() || int(type) != a->GetType() || !a->ReadContinuation(stream, entities))
            return false;
    }
    // Starts at 1 so that a failed read cannot pass for the closing 0.
    quarn::u8 end = 1;
    stream >> end;
    return !stream.HasError() && end == 0;
}

RTSStream& operator<<(RTSStream& stream, const Action* action) {
    if (!action)
        return stream << quarn::u32(0);
    stream << quarn::u32(action->GetType());
    action->write_to_stream(stream);
    return stream;
}

RTSStream& operator>>(RTSStream& stream, Action*& action) {
    bool ok = true;
    action = Action::ReadFrame(stream, 0, ok);
    // The operator has no result of its own for a failure, so the stream carries it to the caller.
    if (!ok)
        stream.SetError();
    return stream;
}
