#pragma once

#include "quarn/scene/IAnimatedMeshSceneNode.h"

namespace quarn {
namespace scene {

// Plays an animated mesh: each animation step turns the time since the
// start time into a fractional frame of the range, looping or stopping at
// the end (and then telling the end callback); each draw takes that frame's
// mesh and draws its buffers as the static mesh node does. Materials come
// from the animated mesh.
class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode {
public:
    // 25 frames per second, looping, frames 0, playing from now; then the
    // mesh (may be null) and its whole range.
    CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, s32 id, const core::vector3df& position,
                           const core::quaternion& rotation, const core::vector3df& scale);

    // The node's attributes, then "Mesh", "Looping" and "FramesPerSecond"
    // (the stored frames per millisecond, as stored).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Missing "Looping" and "FramesPerSecond" read as off and 0; a "Mesh"
    // naming another mesh loads it and takes its whole range.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    bool onRegisterSceneNode() override;
    // The frame at that time, then the animators and children.
    void onAnimate(u32 timeMs) override;
    void render(void* renderData) override;
    // The animated mesh's box; without a mesh an empty box at the origin.
    const core::aabbox3df& getBoundingBox() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override;
    // Shares the animated mesh and plays in step with this node.
    ISceneNode* clone() override;

    void setCurrentFrame(f32 frame) override;
    // Without a mesh there is no range to clamp into: nothing changes and
    // the answer is false.
    bool setFrameLoop(s32 begin, s32 end) override;
    void setAnimationSpeed(f32 framesPerSecond) override;
    ISceneNode* addShadowVolumeSceneNode(const IMesh* shadowMesh, s32 id, bool zFail, f32 infinity) override;
    f32 getFrameNr() const override { return m_currentFrame; }
    s32 getStartFrame() const override { return m_startFrame; }
    s32 getEndFrame() const override { return m_endFrame; }
    void setLoopMode(bool looping) override { m_looping = looping; }
    bool getLoopMode() const { return m_looping; }
    void setAnimationEndCallback(IAnimationEndCallBack* callback) override;
    void setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
    boost::intrusive_ptr<IAnimatedMesh> getMesh() const override { return m_mesh; }
    void setRenderFromIdentity(bool on) override { m_renderFromIdentity = on; }

    // Frames per millisecond.
    f32 getAnimationSpeed() const { return m_speed; }
    u32 getStartTime() const { return m_startTime; }

private:
    f32 buildFrameNr(u32 timeMs);
    // Tells the callback (when set) that the animation stands past its end.
    void reachedEnd();

    boost::intrusive_ptr<IAnimatedMesh> m_mesh;
    u32 m_startTime;
    s32 m_startFrame;
    s32 m_endFrame;
    f32 m_speed;
    f32 m_currentFrame;
    bool m_looping;
    boost::intrusive_ptr<IAnimationEndCallBack> m_endCallback;
    bool m_renderFromIdentity;
};

} // namespace scene
} // namespace quarn
