#pragma once

#include "quarn/core/position2d.h"
#include "quarn/scene/ISceneNodeAnimatorCameraFPS.h"

#include <vector>

namespace quarn {
namespace gui {
class ICursorControl;
}
namespace scene {

// See ISceneNodeAnimatorCameraFPS. The cursor control (may be null) is held.
// Without one, mouse moves are read from the events' pixels on a 640 x 480
// reference, and the view turns on every frame.
class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS {
public:
    // moveSpeed in units per second; a null or empty key map gets the arrow
    // keys and J (jump).
    CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed = 100.0f,
                                f32 moveSpeed = 500.0f, f32 jumpSpeed = 0.0f, const SKeyMap* keyMap = 0,
                                u32 keyMapSize = 0, bool noVerticalMovement = false);
    ~CSceneNodeAnimatorCameraFPS() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    bool onEvent(const SEvent& event) override;
    bool isEventReceiverEnabled() const override { return true; }
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_FPS; }

    f32 getMoveSpeed() const override { return m_moveSpeed; }
    void setMoveSpeed(f32 moveSpeed) override { m_moveSpeed = moveSpeed; }
    f32 getRotateSpeed() const override { return m_rotateSpeed; }
    void setRotateSpeed(f32 rotateSpeed) override { m_rotateSpeed = rotateSpeed; }
    void setKeyMap(const SKeyMap* map, u32 count) override;
    void setVerticalMovement(bool allow) override { m_noVerticalMovement = !allow; }

    // Releases every key.
    void allKeysUp();

    // The pitch is held this many degrees short of straight up and down.
    static constexpr f32 MaxVerticalAngle = 88.0f;

private:
    gui::ICursorControl* m_cursorControl;
    f32 m_maxVerticalAngle;
    f32 m_moveSpeed;
    f32 m_rotateSpeed;
    f32 m_jumpSpeed;
    u32 m_lastAnimationTime;
    std::vector<SKeyMap> m_keyMap;
    core::position2df m_centerCursor;
    core::position2df m_cursorPos;
    bool m_keyStates[EKA_COUNT + 1];
    bool m_firstUpdate;
    bool m_noVerticalMovement;
    // The map as the constructor got it, for clones.
    std::vector<SKeyMap> m_constructionKeyMap;
};

} // namespace scene
} // namespace quarn
