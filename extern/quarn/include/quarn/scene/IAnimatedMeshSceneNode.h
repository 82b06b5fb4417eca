#pragma once

#include "quarn/scene/IAnimatedMesh.h"
#include "quarn/scene/IAnimationEndCallBack.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

// A node that plays an animated mesh frame by frame within a frame range.
// Frames are fractional; speeds are given in frames per second and kept in
// frames per millisecond.
class IAnimatedMeshSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Clamped into the frame range; restarts the timing from that frame.
    virtual void setCurrentFrame(f32 frame) = 0;
    // The range clamped into the mesh's frames (the ends swapped when given
    // backwards); always true.
    virtual bool setFrameLoop(s32 begin, s32 end) = 0;
    // Frames per second (negative plays backwards); the timing is not
    // restarted, so the frame jumps to where the new speed puts it.
    virtual void setAnimationSpeed(f32 framesPerSecond) = 0;
    // No shadow volumes are built: always null.
    virtual ISceneNode* addShadowVolumeSceneNode(const IMesh* shadowMesh, s32 id, bool zFail, f32 infinity) = 0;
    virtual f32 getFrameNr() const = 0;
    virtual s32 getStartFrame() const = 0;
    virtual s32 getEndFrame() const = 0;
    virtual void setLoopMode(bool looping) = 0;
    // Held by a reference; null removes the callback.
    virtual void setAnimationEndCallback(IAnimationEndCallBack* callback) = 0;
    // A null mesh is ignored; otherwise the range becomes the whole mesh.
    virtual void setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> getMesh() const = 0;
    // Draws every buffer with the identity world matrix (for meshes already
    // in world space).
    virtual void setRenderFromIdentity(bool on) = 0;
};

} // namespace scene
} // namespace quarn
