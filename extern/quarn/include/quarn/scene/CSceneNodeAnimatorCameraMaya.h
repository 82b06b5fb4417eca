#pragma once

#include "quarn/core/position2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNodeAnimatorCameraMaya.h"

namespace quarn {
namespace gui {
class ICursorControl;
}
namespace scene {

// See ISceneNodeAnimatorCameraMaya. A gesture shows its effect while it
// lasts and is stored when its button is released. The cursor control (may
// be null: the mouse then stays at the screen's centre) is held.
class CSceneNodeAnimatorCameraMaya : public ISceneNodeAnimatorCameraMaya {
public:
    CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, f32 rotateSpeed = -1500.0f,
                                 f32 zoomSpeed = 200.0f, f32 translationSpeed = 1500.0f);
    ~CSceneNodeAnimatorCameraMaya() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    bool onEvent(const SEvent& event) override;
    bool isEventReceiverEnabled() const override { return true; }
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_MAYA; }

    f32 getMoveSpeed() const override { return m_translateSpeed; }
    void setMoveSpeed(f32 moveSpeed) override { m_translateSpeed = moveSpeed; }
    f32 getRotateSpeed() const override { return m_rotateSpeed; }
    void setRotateSpeed(f32 rotateSpeed) override { m_rotateSpeed = rotateSpeed; }
    f32 getZoomSpeed() const override { return m_zoomSpeed; }
    void setZoomSpeed(f32 zoomSpeed) override { m_zoomSpeed = zoomSpeed; }

    // Button 0 left, 1 middle, 2 right.
    bool isMouseKeyDown(s32 button) const;
    void allKeysUp();
    // Angles and zoom derived from a camera position and target.
    void updateAnimationState(const core::vector3df& position, const core::vector3df& target);

    f32 getCurrentZoom() const { return m_currentZoom; }
    f32 getRotationX() const { return m_rotX; }
    f32 getRotationY() const { return m_rotY; }

    // Distance from the target before any zoom.
    static constexpr f32 StartZoom = 70.0f;

private:
    enum E_BUTTON { EB_LEFT = 0, EB_MIDDLE, EB_RIGHT, EB_COUNT };

    bool m_mouseKeys[EB_COUNT];
    gui::ICursorControl* m_cursorControl;
    core::vector3df m_pos;
    bool m_zooming;
    bool m_rotating;
    bool m_translating;
    f32 m_zoomSpeed;
    f32 m_rotateSpeed;
    f32 m_translateSpeed;
    core::position2df m_rotateStart;
    core::position2df m_zoomStart;
    core::position2df m_translateStart;
    f32 m_currentZoom;
    f32 m_rotX;
    f32 m_rotY;
    core::vector3df m_target;
    core::vector3df m_oldTarget;
    const ISceneNode* m_oldCamera;
    core::position2df m_mousePos;
};

} // namespace scene
} // namespace quarn
