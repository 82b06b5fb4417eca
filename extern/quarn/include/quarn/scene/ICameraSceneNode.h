#pragma once

#include "quarn/core/IEventReceiver.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/scene/SViewFrustum.h"

namespace quarn {
namespace scene {

// The camera as every node that faces, follows or projects to it reads it.
// Angles in radians, distances in world units.
class ICameraSceneNode : public ISceneNode, public IEventReceiver {
public:
    using ISceneNode::ISceneNode;

    // Copies the matrix as given; the next projection setter rebuilds it
    // from the camera's own parameters (orthographic when the flag is set).
    virtual void setProjectionMatrix(const core::matrix4& projection, bool orthogonal) = 0;
    virtual const core::matrix4& getProjectionMatrix() const = 0;
    virtual const core::matrix4& getViewMatrix() const = 0;
    // Passes the event to the animators that receive events; true at the
    // first one that absorbs it.
    bool onEvent(const SEvent& event) override = 0;
    // Stored only: the view follows at the next recalculateMatrices.
    virtual void setTarget(const core::vector3df& target) = 0;
    virtual const core::vector3df& getTarget() const = 0;
    // A node the camera follows; null for a plain camera.
    virtual const ISceneNode* getTargetNode() const = 0;
    virtual ISceneNode* getTargetNode() = 0;
    virtual void setUpVector(const core::vector3df& up) = 0;
    virtual const core::vector3df& getUpVector() const = 0;
    virtual f32 getNearValue() const = 0;
    virtual f32 getFarValue() const = 0;
    virtual f32 getAspectRatio() const = 0;
    virtual f32 getFOV() const = 0;
    virtual bool getFarToInifinity() const = 0;
    // The projection setters rebuild the projection matrix at once.
    virtual void setNearValue(f32 zNear) = 0;
    virtual void setFarValue(f32 zFar) = 0;
    virtual void setAspectRatio(f32 aspect) = 0;
    virtual void setFOV(f32 fovy) = 0;
    virtual void setFarToInifinity(bool farToInfinity) = 0;
    virtual const SViewFrustum* getViewFrustum() const = 0;
    virtual void setInputReceiverEnabled(bool enabled) = 0;
    virtual bool isInputReceiverEnabled() const = 0;
    virtual bool isOrthogonal() const { return m_isOrthogonal; }

protected:
    bool m_isOrthogonal = false;
};

} // namespace scene
} // namespace quarn
