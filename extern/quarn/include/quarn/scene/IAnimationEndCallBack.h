#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace scene {

class IAnimatedMeshSceneNode;

// Told on every animation step while a node's non-looping animation stands
// past its end (not only once).
class IAnimationEndCallBack : public IReferenceCounted {
public:
    virtual void onAnimationEnd(IAnimatedMeshSceneNode* node) = 0;
};

} // namespace scene
} // namespace quarn
