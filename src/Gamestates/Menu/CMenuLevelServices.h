#pragma once

#include "Gamestates/Game/CProgramLevelServices.h"
#include "Gamestates/Menu/CConnectionLostStack.h"

// What the menu background level asks of the program: the program's level
// services as they stand (the menu level pushes no screens of its own). One
// for the program, outliving every menu level.
class CMenuLevelServices : public CProgramLevelServices {
public:
    static CMenuLevelServices& Instance();
    // The application's stack, for the connection-lost screen of a match.
    IGameStateStack* GetStateStack() override { return &m_stack; }

private:
    CConnectionLostStack m_stack;
};
