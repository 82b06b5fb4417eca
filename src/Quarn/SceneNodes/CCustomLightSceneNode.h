#pragma once

#include "quarn/scene/CLightSceneNode.h"

// A dynamic light whose reach is set by one call: its attenuation and the
// radius that goes with it (the distance at which the second term has
// fallen to a half), so that culling follows the light's reach.
class CCustomLightSceneNode : public quarn::scene::CLightSceneNode {
public:
    // At the origin, of radius 0 until SetRange.
    CCustomLightSceneNode(int id, const quarn::video::SColorf& colour);

    // Attenuation (first, second, 0) and radius sqrt(2 * second).
    void SetRange(float first, float second);
};
