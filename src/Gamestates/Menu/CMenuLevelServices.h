#pragma once

#include "Gamestates/Game/CProgramLevelServices.h"

// What the menu background level asks of the program: the program's level
// services as they stand (the menu level pushes no screens of its own). One
// for the program, outliving every menu level.
class CMenuLevelServices : public CProgramLevelServices {
public:
    static CMenuLevelServices& Instance();
};
