#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SColor.h"
#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace scene {

class CCameraSceneNode;

// An off-screen view into which the scene manager draws, each frame, the
// nodes registered in the shadow-receiver pass, in one or more steps. The
// manager calls, per frame: begin, getStepCount, then for each step setStep,
// (the camera's matrices are rebuilt and its projection mirrored left to
// right), beginStep, (colour and depth cleared, the receivers drawn),
// endStep. The target decides where each step's drawing goes (its render
// target, its camera's placement). The engine supplies no target.
class IShadowReceiverTarget : public IReferenceCounted {
public:
    // 0 or less draws nothing.
    virtual s32 getStepCount() = 0;
    // Prepares step index (from 0), typically placing the camera.
    virtual void setStep(s32 index) = 0;
    virtual void begin(video::IVideoDriver* driver) = 0;
    // After the camera is set up and before the clear: bind the step's target.
    virtual void beginStep(video::IVideoDriver* driver) = 0;
    virtual void endStep(video::IVideoDriver* driver) = 0;

    // The output; also the key by which a target is removed.
    const boost::intrusive_ptr<video::ITexture>& getTexture() const { return m_texture; }
    // The camera the steps are drawn through (not counted); a target without
    // one is skipped.
    CCameraSceneNode* getCamera() const { return m_camera; }
    video::SColor getClearColor() const { return m_clearColor; }

protected:
    boost::intrusive_ptr<video::ITexture> m_texture;
    CCameraSceneNode* m_camera = 0;
    video::SColor m_clearColor;
};

} // namespace scene
} // namespace quarn
