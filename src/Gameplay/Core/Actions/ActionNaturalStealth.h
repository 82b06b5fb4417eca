#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The permanent stealth of a unit type (a behaviour of its specials): the
// owner is concealed every tick except while its reveal timer runs, which
// this behaviour counts down. It keeps no state of its own.
class ActionNaturalStealth : public Action {
public:
    int GetType() const override { return ACTION_NATURAL_STEALTH; }
    int Run(quarn::u32 dt) override;
};
