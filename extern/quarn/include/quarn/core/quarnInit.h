#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnTypes.h"

#include <vector>

namespace quarn {

// A module's start (true) and stop (false) of its global state.
typedef void (*InitStepFunction)(bool init);
typedef std::vector<InitStepFunction, core::SAllocator<InitStepFunction> > InitStepList;

// The registered steps, created on first use so that registrations from any
// module's static initialisation find it.
InitStepList& getInitializationSteps();

// Appends a step (the same function twice runs twice); returns the number
// of registered steps.
int registerInitStep(InitStepFunction step);

// init calls not yet matched by exit.
extern s32 InitializationCount;

// Runs every step with true, in registration order, on the outermost call
// only; true for that call, false for nested ones.
bool init();
// Runs every step with false, in reverse order, when the count returns to
// 0 (and returns true then); otherwise only counts down.
bool exit();

} // namespace quarn
