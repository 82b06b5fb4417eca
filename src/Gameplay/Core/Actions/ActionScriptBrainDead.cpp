/*
 * Reports running from each Run, so it does not finish by itself.
 */
#include "Gameplay/Core/Actions/ActionScriptBrainDead.h"

int ActionScriptBrainDead::Run(quarn::u32) { return E_RESULT_RUNNING; }

int ActionScriptBrainDead::End(quarn::u32) { return E_RESULT_DONE; }
