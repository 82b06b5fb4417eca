#pragma once

#include "Gameplay/Core/Seams/IGameStateStack.h"

// The match's requests of the application's state stack: the
// connection-lost screen with the match's reason, pushed on the
// application's stack.
class CConnectionLostStack : public IGameStateStack {
public:
    void PushConnectionLost(int reason) override;
};
