/*
 * Makes actions by handing the request straight to Action's static factory.
 */
#include "Gameplay/Core/IMatchHost.h"

#include "Gameplay/Core/Action.h"

Action* IMatchHost::CreateAction(const SActionRequest& request) { return Action::Create(request); }
