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

// Runs the ability on the first ready entity of the selection after its
// cooldown is spent.
template <class TCast>
void CastOnFirstReady(Command& command, Game& game, int cooldown, TCast cast) {
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (!CommandRules::IsReady(*entity, command))
            return true;
        CommandRules::SpendCooldown(*entity, command, cooldown);
        cast(*entity);
        return false;
    });
}

} // namespace

void StealthCommands::LaserArray(Command& command, Game& game) {
    int p[5];
    if (!CommandRules::ReadInts(command, p))
        return;
    const int duration = p[0], radius = p[1], damage = p[2], period = p[3], cooldown = p[4];
    CastOnFirstReady(command, game, cooldown, [&](Entity& caster) {
        ActionLaserArray* laser = new ActionLaserArray(duration);
        caster.PushBehavior(laser);
        laser->Start(radius, damage, period);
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
    int p[2];
    if (!CommandRules::ReadInts(command, p))
        return;
    const int capacity = p[0], cooldown = p[1];
    CastOnFirstReady(command, game, cooldown, [&](Entity& caster) {
        Action* found = caster.FindBehaviorByType(ACTION_TOGGLE_STEALTH);
        if (ActionToggleStealth* cloak = dynamic_cast<ActionToggleStealth*>(found)) {
            cloak->Toggle();
            return;
        }
        ActionToggleStealth* cloak = new ActionToggleStealth;
        caster.PushBehavior(cloak);
        cloak->Start(capacity);
    });
}
