#include "Gameplay/Core/Match/IMatchHost.h"

#include "Gameplay/Core/Actions/Action.h"

Action* IMatchHost::CreateAction(const SActionRequest& request) { return Action::Create(request); }
