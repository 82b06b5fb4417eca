// The ability kinds that add a stealth or laser behaviour. LaserArray and
// ToggleCloak act through the first selected entity whose cooldown for the
// command (its template index) has run out, spending it; Cloak reaches every
// selected entity and has no cooldown. A command whose template lacks the
// parameters these kinds read does nothing.

#include "Gameplay/Core/Commands/CommandEffects.h"

#include "Gameplay/Core/Actions/ActionLaserArray.h"
#include "Gameplay/Core/Actions/ActionStealth.h"
#include "Gameplay/Core/Actions/ActionToggleStealth.h"
#include "Gameplay/Core/Entities/Entity.h"

namespace {

// Whether the entity's cooldown counter for the command has run out; an
// entity without a counter for it is always ready.
bool IsReady(Entity& entity, int command) {
    const int* counter = entity.Cooldown(command);
    return !counter || *counter <= 0;
}

void SpendCooldown(Entity& entity, int command, int cooldown) {
    if (int* counter = entity.Cooldown(command))
        *counter = cooldown;
}

// Runs the ability on the first ready entity of the selection after its
// cooldown (the parameter at cooldownAt) is spent.
template <class TCast>
void CastOnFirstReady(Command& command, Game& game, int cooldownAt, TCast cast) {
    const int32_t* cooldown = command.Params().IntValue(cooldownAt);
    if (!cooldown)
        return;
    const int index = command.GetIndex();
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (!IsReady(*entity, index))
            return true;
        SpendCooldown(*entity, index, *cooldown);
        cast(*entity);
        return false;
    });
}

} // namespace

void StealthCommands::LaserArray(Command& command, Game& game) {
    const CommandParamList& params = command.Params();
    const int32_t* duration = params.IntValue(0);
    const int32_t* radius = params.IntValue(1);
    const int32_t* damage = params.IntValue(2);
    const int32_t* period = params.IntValue(3);
    if (!duration || !radius || !damage || !period)
        return;
    CastOnFirstReady(command, game, 4, [&](Entity& caster) {
        ActionLaserArray* laser = new ActionLaserArray(*duration);
        caster.PushBehavior(laser);
        laser->Start(*radius, *damage, *period);
    });
}

void StealthCommands::Cloak(Command& command, Game& game) {
    const int32_t* duration = command.Params().IntValue(0);
    if (!duration)
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // A running cloak starts over at full time.
        ActionStealth* cloak = dynamic_cast<ActionStealth*>(entity->FindBehaviorByType(ACTION_STEALTH));
        if (!cloak) {
            cloak = new ActionStealth;
            entity->PushBehavior(cloak);
        }
        cloak->Start(*duration);
        return true;
    });
}

void StealthCommands::ToggleCloak(Command& command, Game& game) {
    const int32_t* capacity = command.Params().IntValue(0);
    if (!capacity)
        return;
    CastOnFirstReady(command, game, 1, [&](Entity& caster) {
        Action* found = caster.FindBehaviorByType(ACTION_TOGGLE_STEALTH);
        if (ActionToggleStealth* cloak = dynamic_cast<ActionToggleStealth*>(found)) {
            cloak->Toggle();
            return;
        }
        ActionToggleStealth* cloak = new ActionToggleStealth;
        caster.PushBehavior(cloak);
        cloak->Start(*capacity);
    });
}
