/*
 * Carries a bomb to a building in two stages. Start puts a walk on the owner, and Run, which
 * plants in its first call and finishes, relies on that walk having been worked off before it. The
 * bomb is a behaviour pushed onto the building and is handed just its numbers and the player id,
 * so it does not hold on to this order.
 */
#include "Gameplay/Core/Actions/ActionPlaceBomb.h"

#include "Gameplay/Core/Actions/ActionTimedBomb.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

ActionPlaceBomb::ActionPlaceBomb(const ManagedPtr<Entity>& building, int countdown, int bombDamage, int cooldown)
    : m_countdown(countdown), m_bombDamage(bombDamage), m_cooldown(cooldown) {
    m_target = building;
}

void ActionPlaceBomb::Start() {
    Entity* owner = m_entity.get();
    const Entity* building = m_target.get();
    Game* game = Match();
    if (!owner || !building || !game || !game->m_entityManager)
        return;
    owner->m_targetId = building->m_id;
    // The building's own position is the goal when there is no terrain to look for a place beside
    // it.
    quarn::core::vector2df spot = building->GetPos2D();
    if (game->m_terrain)
        game->m_terrain->GetClosestPosition(m_entity, m_target, spot);
    owner->IssueMoveAction(*game->m_entityManager, spot, true, nullptr);
}

int ActionPlaceBomb::Run(quarn::u32) {
    Entity* owner = m_entity.get();
    Entity* building = m_target.get();
    Game* game = Match();
    // This test comes before the cooldown is set, so a building lost during the walk costs the
    // bomber no cooldown.
    if (!owner || !building || !game)
        return E_RESULT_DONE;
    // The counter is the PlaceBomb command's own, the one the command tests
    // before it gives this order again.
    const CGameDatabase* database = game->GetDatabase();
    // -1 stands for no database. The cooldown is then left alone, as it is when the owner has no
    // counter for the command, and the bomb is planted all the same.
    const int command = database ? database->Commands().GetKindTemplateIndex(CMD_PLACE_BOMB) : -1;
    if (int* cooldown = command >= 0 ? owner->Cooldown(command) : nullptr)
        *cooldown = m_cooldown;
    building->PushBehavior(new ActionTimedBomb(m_countdown, m_bombDamage, owner->m_playerId));
    if (IMatchHost* level = game->m_level) {
        level->StartEntityPulse(building->m_id);
        // The pulse starts whoever the bomber belongs to; the sound is for the main player's own
        // bombers.
        if (owner->m_playerId == game->m_mainPlayerId)
            level->PlayCommandSound("demolition_plant", owner->m_id);
    }
    return E_RESULT_DONE;
}

void ActionPlaceBomb::VisitState(IStateSink& sink) const {
    sink.Int("countdown", m_countdown);
    sink.Int("bombDamage", m_bombDamage);
    sink.Int("cooldown", m_cooldown);
}

void ActionPlaceBomb::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_countdown) << quarn::s32(m_bombDamage) << quarn::s32(m_cooldown);
}

bool ActionPlaceBomb::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    // Read into locals first, so that a stream error leaves the three members as they were.
    quarn::s32 countdown = 0, damage = 0, cooldown = 0;
    stream >> countdown >> damage >> cooldown;
    if (stream.HasError())
        return false;
    m_countdown = countdown;
    m_bombDamage = damage;
    m_cooldown = cooldown;
    return true;
}
