#pragma once

#include "Quarn/SceneNodes/CBeamSceneNode.h"

// A streak ending at the node's position, behind it along minus the
// direction: v runs from 0 at the far end to 1 at the node, u across it. The
// texture coordinates never change; the material is the built-in textured
// blend of the scene manager's driver.
class CBulletSceneNode : public CBeamSceneNode {
public:
    // The parent is required (a null one gives a node that draws nothing):
    // it takes the node as a child and lends its scene manager's driver.
    explicit CBulletSceneNode(quarn::scene::ISceneNode* parent);
};
