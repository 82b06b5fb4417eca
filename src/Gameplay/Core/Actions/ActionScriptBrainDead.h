#pragma once

#include "Gameplay/Core/Actions/Action.h"

// Keeps a scripted dummy inert for good: it runs every tick and lets
// nothing below it run, so the entity never gets an idle order or a guard.
class ActionScriptBrainDead : public Action {
public:
    int GetType() const override { return ACTION_SCRIPT_BRAIN_DEAD; }
    // Always 0.
    int Run(quarn::u32 dt) override;
    // 3.
    int End(quarn::u32 dt) override;
};
