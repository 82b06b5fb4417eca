/*
 * Sets a light's attenuation and works out the matching radius in the same call.
 */
#include "Quarn/SceneNodes/CCustomLightSceneNode.h"

#include <cmath>

using namespace quarn;

CCustomLightSceneNode::CCustomLightSceneNode(int id, const video::SColorf& colour)
    : CLightSceneNode(id, core::vector3df(0, 0, 0), colour, 0.f) {}

void CCustomLightSceneNode::SetRange(float first, float second) {
    const boost::intrusive_ptr<video::CLight>& light = getLight();
    // A second term of 8 gives the radius sqrt(16) = 4.
    light->setAttenuation(core::vector3df(first, second, 0.f));
    // A negative second term has no reach to speak of.
    light->setRadius(second > 0.f ? std::sqrt(2.f * second) : 0.f);
    doLightRecalc();
}
