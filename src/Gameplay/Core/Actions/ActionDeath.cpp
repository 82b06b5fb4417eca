/*
 * Takes an entity from its last moment in play to its removal or its wreck. Give replaces the
 * entity's orders with a death and starts it; Start sets the death animation going, and Run then
 * advances by m_phase. Once the animation has finished, AfterAnimation chooses between sinking, a
 * lasting wreck and removal. The removing paths return through End, which may first have a spawner
 * placed where the corpse lies.
 */
#include "Gameplay/Core/Actions/ActionDeath.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

// A dead entity leaves every live list in Start: from then on no search,
// splash or supply count finds it, and handles made while it lived read as
// null. It still runs its update from the dead list, which plays the
// animation, sinks the corpse and finally removes it through result 4.

namespace {

// The upgrade flag research 37 sets: a dying "Screamer" leaves a spawner.
const int kSporethrowerFlag = 8;
// The Spawn command's parameters as the corpse's spawner fills them.
enum { SPAWN_TEMPLATE = 0, SPAWN_POSITION = 1, SPAWN_IN_PLACE = 4, SPAWN_HEALTH = 5 };
const int kSporethrowerHealth = 20;

} // namespace

// The old orders are cleared before the push, so that the reset doesn't take the new death with
// it. Start comes last because it works on the owner through m_entity.
void ActionDeath::Give(Entity& entity, bool resetBehaviors) {
    ActionDeath* death = new ActionDeath;
    entity.ResetActions();
    if (resetBehaviors)
        entity.ResetBehaviors();
    entity.PushAction(death);
    death->Start();
}

void ActionDeath::Start() {
    if (m_inPlace) {
        StartNoRemove();
        return;
    }
    Entity* owner = m_entity.get();
    Game* game = Match();
    EntityManager* manager = game ? game->m_entityManager : nullptr;
    // The phase is set even here, because Run would otherwise idle in its default branch; with no
    // owner, Run asks for removal on its next call.
    if (!owner || !manager) {
        m_phase = PHASE_ANIMATION;
        return;
    }
    owner->m_busy = 0;
    owner->SetAnim(*manager, ANIM_DEATH, false, true, true);
    owner->m_constructionLeft = 0;
    // Whether the entity is selected has to be asked before the move to the dead list, which takes
    // it out of play. The buttons are refreshed only after the move, so that they are rebuilt
    // without it.
    const EntityList* selection = game->m_selection ? game->m_selection->GetCurrentSelection() : nullptr;
    const bool wasSelected = selection && selection->IsEntityInList(owner->m_id);
    if (game->m_level)
        game->m_level->PlayCommandSound("Death", owner->m_id);
    owner->SetHealth(DEAD_HEALTH);
    // The handle must be replaced by the one the move returns. The old one reads as null from here
    // on, and Run would take that for a missing owner and end the death before its animation had
    // played.
    m_entity = manager->MoveToDeadList(m_entity);
    if (wasSelected && game->m_level)
        game->m_level->UpdateSelectionButtons();
    m_phase = PHASE_ANIMATION;
}

// Health, selection and the live lists are left alone here. Run treats the order like a full death
// from then on, so the corpse can still sink, stay as a wreck or be removed.
void ActionDeath::StartNoRemove() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner && game && game->m_entityManager)
        owner->SetAnim(*game->m_entityManager, ANIM_DEATH, false, true, true);
    m_phase = PHASE_ANIMATION;
}

int ActionDeath::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    if (!owner)
        return E_RESULT_DESTROY;
    switch (m_phase) {
    case PHASE_ANIMATION:
        if (!owner->IsCurrentAnimFinished())
            return E_RESULT_RUNNING;
        return AfterAnimation(*owner, dt);
    case PHASE_SINKING:
        return Sink(*owner, dt);
    case PHASE_WRECK: {
        // The wreck stays; its look is set again in case something replaced it.
        Game* game = Match();
        if (game && game->m_entityManager)
            owner->SetAnim(*game->m_entityManager, ANIM_DESTROYED, true, true, true);
        return E_RESULT_RUNNING;
    }
    // An order that was never started waits here, as does a loaded one whose saved phase was out
    // of range.
    default:
        return E_RESULT_RUNNING;
    }
}

// Sinking takes precedence: keepCorpse is only looked at when the template has no sink depth.
// Without a template the entity is removed as soon as the animation is over.
int ActionDeath::AfterAnimation(Entity& owner, quarn::u32 dt) {
    const UnitProps* props = owner.m_props;
    const float depth = props ? props->corpseSink : 0.f;
    if (depth > 0.f) {
        m_sinkEndZ = owner.m_position.Z - depth;
        // A sink time of zero would divide by zero below, so such a corpse is removed at once.
        if (props->corpseSinkTime <= 0)
            return End(dt);
        m_phase = PHASE_SINKING;
        // A depth of 100 over 2000 ms gives 0.05 units per ms, so a 20 ms tick lowers the corpse
        // by 1 unit.
        m_sinkSpeed = depth / float(props->corpseSinkTime);
        return Sink(owner, dt);
    }
    if (props && props->keepCorpse) {
        m_phase = PHASE_WRECK;
        Game* game = Match();
        if (game && game->m_entityManager)
            owner.SetAnim(*game->m_entityManager, ANIM_DESTROYED, true, true, true);
        return E_RESULT_RUNNING;
    }
    return End(dt);
}

// The height is tested before the step, so the last step may pass m_sinkEndZ by part of a tick's
// fall, and the removal comes on the following run.
int ActionDeath::Sink(Entity& owner, quarn::u32 dt) {
    owner.m_jumping = 1;
    if (m_sinkEndZ < owner.m_position.Z) {
        owner.m_position.Z -= float(dt) * m_sinkSpeed;
        return E_RESULT_RUNNING;
    }
    return End(dt);
}

// Reached from Run when the animation ends with nothing to sink or keep, when the sink time is
// zero, or when the sinking is done. A wreck stays in its phase, so Run never brings it here and
// it leaves no spawner.
int ActionDeath::End(quarn::u32) {
    const Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner && game && owner->IsOfUnitType(UNIT_SCREAMER)) {
        const GamePlayer* player = game->GetPlayerById(owner->m_playerId, true);
        if (player && player->upgradeFlags[kSporethrowerFlag])
            LeaveSporethrower(*game, *owner);
    }
    return E_RESULT_DESTROY;
}

// The spawn goes through the commander as a command instead of creating the entity directly. The
// command object is fetched, not made here, so each parameter this spawn depends on is written
// again before it is executed.
void ActionDeath::LeaveSporethrower(Game& game, const Entity& owner) const {
    ICommander* commander = game.m_commander;
    Command* spawn = commander ? commander->GetStaticCommand("Spawn", Command::FLAG_DEATH) : nullptr;
    CommandParamList* params = spawn ? &spawn->Params() : nullptr;
    quarn::core::vector3df* at = params ? params->PositionValue(SPAWN_POSITION) : nullptr;
    int32_t* type = params ? params->IntValue(SPAWN_TEMPLATE) : nullptr;
    bool* inPlace = params ? params->BooleanValue(SPAWN_IN_PLACE) : nullptr;
    int32_t* health = params ? params->IntValue(SPAWN_HEALTH) : nullptr;
    // All four parameters are checked before the first is written, so a command that lacks one is
    // neither partly filled nor executed.
    if (!at || !type || !inPlace || !health) {
        CGameLog::error("Screamer %d leaves no Sporethrower: no Spawn command with its parameters", owner.m_id);
        return;
    }
    *at = owner.m_position;
    *type = CGameDatabase::Unit[UNIT_SPORETHROWER];
    *inPlace = true;
    *health = kSporethrowerHealth;
    spawn->SetPlayerId(owner.m_playerId);
    commander->Execute(*spawn, game.m_time);
}

void ActionDeath::VisitState(IStateSink& sink) const {
    sink.Float("sinkEndZ", m_sinkEndZ);
    sink.Float("sinkSpeed", m_sinkSpeed);
    sink.Int("phase", m_phase);
}

void ActionDeath::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_sinkEndZ << m_sinkSpeed << quarn::s32(m_phase);
}

// A phase outside the enum doesn't fail the load: it is logged and becomes PHASE_NONE, which
// leaves the entity standing in Run's default branch.
bool ActionDeath::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 phase = 0;
    stream >> m_sinkEndZ >> m_sinkSpeed >> phase;
    if (stream.HasError())
        return false;
    if (phase < PHASE_NONE || phase > PHASE_WRECK) {
        CGameLog::error("Saved death order in phase %d: read as not started", int(phase));
        phase = PHASE_NONE;
    }
    m_phase = phase;
    return true;
}

// The base class gets the first try; the dead list is searched only if the handle is still empty
// and an owner id was saved. Without this a corpse loaded in mid-death would have no owner, and
// Run would end it at once.
void ActionDeath::PostLoadResolvePointers(const EntityManager& entities) {
    Action::PostLoadResolvePointers(entities);
    const int id = GetLoadedOwnerId();
    if (!m_entity && id != 0)
        m_entity = entities.FindDeadEntity(id);
}
