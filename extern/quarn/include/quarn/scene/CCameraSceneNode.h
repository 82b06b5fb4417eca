#pragma once

#include "quarn/core/dimension2d.h"
#include "quarn/scene/ICameraSceneNode.h"

namespace quarn {
namespace scene {

// The standard camera: a perspective projection (optionally with the far
// plane at infinity) or an orthographic one of half-height MAG; the view,
// view-projection, inverse view and frustum follow its absolute position
// whenever recalculateMatrices runs (each frame it is registered).
class CCameraSceneNode : public ICameraSceneNode {
public:
    static constexpr f32 DefaultFieldOfView = 1.2566371f;
    static constexpr f32 DefaultAspectRatio = 4.0f / 3.0f;
    static constexpr f32 DefaultNear = 1.0f;
    static constexpr f32 DefaultFar = 3000.0f;

    // Unattached; never culled.
    CCameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& lookAt, bool farToInfinity);

    // Width / height of a render target, 4/3 for a target without area.
    static f32 aspectRatioOf(const core::dimension2di& targetSize);

    // The node attributes, then Target, UpVector, Fovy, Aspect, ZNear, ZFar.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Reads all but Aspect (taken from the render target); a missing or
    // unusable far plane, field of view or up vector keeps the default.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    // Recalculates the matrices; true so the children are visited.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // An active camera leaves its manager without one before it leaves the tree.
    void remove() override;
    // The box around the view volume.
    const core::aabbox3df& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override;
    // The aspect ratio becomes that of the manager's driver's current render
    // target (4/3 without one).
    void onChangedSceneManager() override;

    void setProjectionMatrix(const core::matrix4& projection, bool orthogonal) override;
    const core::matrix4& getProjectionMatrix() const override;
    const core::matrix4& getViewMatrix() const override;
    bool onEvent(const SEvent& event) override;
    void setTarget(const core::vector3df& target) override;
    const core::vector3df& getTarget() const override;
    const ISceneNode* getTargetNode() const override;
    ISceneNode* getTargetNode() override;
    void setUpVector(const core::vector3df& up) override;
    const core::vector3df& getUpVector() const override;
    f32 getNearValue() const override;
    f32 getFarValue() const override;
    f32 getAspectRatio() const override;
    f32 getFOV() const override;
    bool getFarToInifinity() const override;
    void setNearValue(f32 zNear) override;
    void setFarValue(f32 zFar) override;
    void setAspectRatio(f32 aspect) override;
    void setFOV(f32 fovy) override;
    void setFarToInifinity(bool farToInfinity) override;
    const SViewFrustum* getViewFrustum() const override;
    void setInputReceiverEnabled(bool enabled) override;
    bool isInputReceiverEnabled() const override;

    virtual void setMAG(f32 mag);
    f32 getMAG() const { return m_mag; }
    virtual void recalculateProjectionMatrix();

    // View, view-projection, inverse view, then the frustum.
    void recalculateMatrices();
    // The frustum from the current view-projection matrix.
    void recalculateViewArea();

private:
    core::vector3df m_target;
    core::vector3df m_upVector;
    f32 m_mag;
    f32 m_fieldOfView;
    f32 m_aspectRatio;
    f32 m_near;
    f32 m_far;
    bool m_farToInfinity;
    bool m_inputReceiverEnabled;
    SViewFrustum m_viewArea;
};

} // namespace scene
} // namespace quarn
