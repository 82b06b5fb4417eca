#include "Gameplay/Core/Commands/CommandEffects.h"

#include "Gameplay/Core/Commands/Commander.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

// Parameters are read through the checked accessors: a template whose
// declared type disagrees with what a kind reads gives null, and the kind
// then does nothing rather than read the wrong storage.

namespace {

// An ally's ping: its minimap kind, shown 250 ms after the command and
// twice, 350 ms apart.
enum { PING_KIND = 2, PING_INTERVAL = 350, PING_DELAY = 250, PING_REPEAT = 2 };

} // namespace

void CommandRules::RefreshCommandPanel(Game& game) {
    if (game.m_level)
        game.m_level->UpdateSelectionButtons();
}

void StateCommands::Death(Command& command, Game& game) {
    const bool* removeAtOnce = command.Params().BooleanValue(0);
    if (!removeAtOnce)
        return;
    const bool remove = *removeAtOnce;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (remove) {
            entity->DestroyEntity(*game.m_entityManager);
            return true;
        }
        ActionDeath::Give(*entity, true);
        return true;
    });
}

void StateCommands::InvincibleSpell(Command& command, Game& game) {
    const bool* on = command.Params().BooleanValue(0);
    if (!on)
        return;
    const quarn::u8 flag = *on ? 1 : 0;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        entity->m_invincible = flag;
        return true;
    });
}

void StateCommands::ResetDefaultHealth(Command& command, Game& game) {
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        entity->SetHealth((float)(int)entity->m_maxHealth);
        return true;
    });
}

void StateCommands::ChangePlayer(Command& command, Game& game) {
    const int32_t* owner = command.Params().IntValue(0);
    // An owner the match does not have would leave the entity in no player's lists.
    if (!owner || !game.GetPlayerById(*owner, true))
        return;
    const int newOwner = *owner;
    IGameObjectHost* scene = CGameObject::GetHost();
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        entity->SetPlayer(*game.m_entityManager, newOwner, false);
        // The model takes the new owner's team colour.
        CGameObject* object = game.m_level ? game.m_level->EntityToObj(entity->GetId()) : nullptr;
        if (object && object->GetSceneNode() && scene)
            scene->RecolourNode(object->GetSceneNode(), newOwner);
        if (newOwner != game.m_mainPlayerId)
            CommandRules::RefreshCommandPanel(game);
        return true;
    });
}

void StateCommands::BurnCollision(Command& command, Game& game) {
    const quarn::core::vector3df* first = command.Params().PositionValue(0);
    const int32_t* block = command.Params().IntValue(1);
    const quarn::core::vector3df* second = command.Params().PositionValue(2);
    if (!first || !block || !second || !game.m_terrain)
        return;
    game.m_terrain->BurnRectangle(*first, *second, *block != 0);
}

void StateCommands::Select(Command& command, Game& game) {
    const int32_t* id = command.Params().IntValue(0);
    GamePlayer* player = game.GetPlayerById(command.GetPlayerId(), true);
    if (!id || !player || !player->group)
        return;
    player->group->AddEntity(*id);
    if (CommandRules::IsLocal(command, game))
        CommandRules::RefreshCommandPanel(game);
}

void StateCommands::ClearSelection(Command& command, Game& game) {
    GamePlayer* player = game.GetPlayerById(command.GetPlayerId(), true);
    if (!player || !player->group)
        return;
    *player->group = EntityList();
    if (CommandRules::IsLocal(command, game))
        CommandRules::RefreshCommandPanel(game);
}

void StateCommands::SelectAllCombatUnits(Command& command, Game& game) {
    const int32_t* group = command.Params().IntValue(0);
    GamePlayer* player = game.GetPlayerById(command.GetPlayerId(), true);
    if (!group || !game.m_entityManager || !game.m_commander || !player)
        return;
    // The group may be the player's own list, which a refresh can touch: walk a copy.
    const EntityManager::HandleList& owned = game.m_entityManager->GetPlayerUnitsById(command.GetPlayerId());
    const std::vector<ManagedPtr<Entity>> units(owned.begin(), owned.end());
    // List 0 is the issuing player's own selection on every peer, never this
    // device's: the command runs alike everywhere, whoever gave it.
    EntityList* list = *group == 0                                   ? player->group
                       : *group > 0 && *group < Commander::LIST_SLOTS ? game.m_commander->GetSelectionList(*group)
                                                                      : nullptr;
    if (list) {
        for (const ManagedPtr<Entity>& unit : units) {
            if (unit && unit->IsFighterUnit())
                list->AddEntity(unit->GetId());
        }
    }
    if (CommandRules::IsLocal(command, game) && *group == 0)
        CommandRules::RefreshCommandPanel(game);
}

void StateCommands::GetPlayerNbUnitsOfType(Command& command, Game& game) {
    const int32_t* type = command.Params().IntValue(0);
    int32_t* result = command.Params().HasResult() ? command.Params().IntValue(-1) : nullptr;
    if (!type || !result)
        return;
    const GamePlayer* player = game.GetPlayerById(command.GetPlayerId(), true);
    const bool known = player && *type >= 0 && (size_t)*type < player->finished.size();
    *result = known ? player->finished[(size_t)*type] : 0;
}

void StateCommands::GetPlayerUnitOfType(Command& command, Game& game) {
    const int32_t* type = command.Params().IntValue(0);
    int32_t* result = command.Params().HasResult() ? command.Params().IntValue(-1) : nullptr;
    if (!type || !result)
        return;
    *result = 0;
    const CGameDatabase* database = game.GetDatabase();
    const UnitProps* props = database ? database->FindTemplate(*type) : nullptr;
    if (!props || !game.m_entityManager || !game.GetPlayerById(command.GetPlayerId(), true))
        return;
    const bool building = CCommandTables::IsInCategory(*props, CATEGORY_BUILDING);
    const EntityManager::HandleList& list = building
                                                ? game.m_entityManager->GetPlayerBuildingsById(command.GetPlayerId())
                                                : game.m_entityManager->GetPlayerUnitsById(command.GetPlayerId());
    // The answer is the match nearest the end of the list.
    for (const ManagedPtr<Entity>& entity : list) {
        if (entity && entity->m_props && entity->m_props->typeId == *type)
            *result = entity->GetId();
    }
}

void StateCommands::MPMinimapPing(Command& command, Game& game) {
    quarn::core::vector3df point;
    const GamePlayer* local = game.GetMainPlayer();
    if (!local || !game.m_level || !local->IsPlayerAllied(command.GetPlayerId()) ||
        !CommandRules::TakeMapPoint(command, game, 0, point))
        return;
    // The local player saw its own ping when it made it; the copy that
    // comes back through the network shows nothing more.
    if (CommandRules::IsLocal(command, game) && (command.GetFlags() & Command::FLAG_MULTIPLAYER) != 0)
        return;
    game.m_level->AddMinimapPing(-1, point, PING_KIND, PING_INTERVAL, PING_DELAY, PING_REPEAT);
    game.m_level->PlaySound("sfx_under_attack_map_signal");
}
