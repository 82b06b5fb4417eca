#pragma once

#include "quarn/collada/CColladaFactory.h"

// The game's Collada object factory: every policy of the engine's factory as
// it stands. The game's objects build their scenes through the one global
// instance, so that a policy the game needs later changes here alone.
class CCustomColladaFactory : public quarn::collada::CColladaFactory {
public:
    ~CCustomColladaFactory() override;
};

// Lives from before main to the end of the process.
extern CCustomColladaFactory g_customColladaFactory;
