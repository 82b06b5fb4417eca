/*
 * Steers a camera from keys and mouse moves in two stages. Events only record state, the last
 * cursor position and one flag per action; animateNode then applies that state once per step,
 * scaled by the elapsed time for movement but not for turning. Yaw and pitch are not kept between
 * steps: they are worked out again from the camera's target and absolute position, so a target set
 * by other code becomes the new starting direction.
 */
#include "quarn/scene/CSceneNodeAnimatorCameraFPS.h"

#include "cameraOf.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/ICursorControl.h"
#include "quarn/core/SEvent.h"

#include <cmath>

namespace quarn {
namespace scene {

namespace {

// The arrow keys and J.
const SKeyMap DefaultKeyMap[] = {
    {EKA_MOVE_FORWARD, 38},
    {EKA_MOVE_BACKWARD, 40},
    {EKA_STRAFE_LEFT, 37},
    {EKA_STRAFE_RIGHT, 39},
    {EKA_JUMP_UP, 74},
};
static_assert(sizeof(DefaultKeyMap) / sizeof(DefaultKeyMap[0]) == EKA_COUNT, "one default key per action");

// Mouse moves without a cursor control are read against the reference
// screen this animator was tuned on.
const f32 ReferenceWidth = 640.0f;
const f32 ReferenceHeight = 480.0f;

// The look vector's length.
const f32 LookDistance = 100.0f;

// Corrects by one turn at most, enough for the atan2 results passed in: -30 becomes 330.
f32 wrapDegrees(f32 angle) {
    if (angle < 0)
        angle += 360;
    // Tested after the addition, not as its alternative: a tiny negative angle plus 360 rounds to
    // exactly 360 in f32 and has to become 0.
    if (angle >= 360)
        angle -= 360;
    return angle;
}

} // namespace

CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed,
                                                         f32 moveSpeed, f32 jumpSpeed, const SKeyMap* keyMap,
                                                         u32 keyMapSize, bool noVerticalMovement)
    : m_cursorControl(cursorControl), m_maxVerticalAngle(MaxVerticalAngle), m_moveSpeed(moveSpeed / 1000.0f),
      m_rotateSpeed(rotateSpeed), m_jumpSpeed(jumpSpeed), m_lastAnimationTime(0), m_centerCursor(0, 0),
      m_cursorPos(0, 0), m_firstUpdate(true), m_noVerticalMovement(noVerticalMovement) {
    if (m_cursorControl)
        m_cursorControl->grab();
    allKeysUp();
    if (keyMap && keyMapSize) {
        // The caller's bindings are kept as given for createClone; the list stays empty when the
        // default keys are used.
        m_constructionKeyMap.assign(keyMap, keyMap + keyMapSize);
        setKeyMap(keyMap, keyMapSize);
    } else {
        setKeyMap(DefaultKeyMap, EKA_COUNT);
    }
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS() {
    if (m_cursorControl)
        m_cursorControl->drop();
}

void CSceneNodeAnimatorCameraFPS::setKeyMap(const SKeyMap* map, u32 count) {
    m_keyMap.clear();
    for (u32 i = 0; map && i < count; ++i) {
        // Action is later used as an index into m_keyStates, so bindings outside 0 to EKA_COUNT -
        // 1 are dropped here. A null map leaves no bindings at all.
        if (map[i].Action >= 0 && map[i].Action < EKA_COUNT)
            m_keyMap.push_back(map[i]);
    }
}

void CSceneNodeAnimatorCameraFPS::allKeysUp() {
    for (bool& state : m_keyStates)
        state = false;
}

bool CSceneNodeAnimatorCameraFPS::onEvent(const SEvent& event) {
    if (event.EventType == EET_POINTER_INPUT_EVENT) {
        if (event.PointerInput.Action != EPIE_MOVED)
            return false;
        if (m_cursorControl) {
            m_cursorPos = m_cursorControl->getRelativePosition();
        } else {
            // The result is a fraction of the reference screen, the same form as a relative cursor
            // position: X = 480 gives 160 / 640 + 0.5 = 0.75.
            m_cursorPos.X = (event.PointerInput.X - ReferenceWidth / 2) / ReferenceWidth + 0.5f;
            m_cursorPos.Y = (event.PointerInput.Y - ReferenceHeight / 2) / ReferenceHeight + 0.5f;
        }
        return true;
    }
    if (event.EventType == EET_KEY_INPUT_EVENT) {
        // The first binding for a key takes the event, so a second action bound to the same key
        // gets nothing. Keys without a binding are left to other receivers.
        for (const SKeyMap& binding : m_keyMap) {
            if (binding.KeyCode == event.KeyInput.Key) {
                m_keyStates[binding.Action] = event.KeyInput.PressedDown != 0;
                return true;
            }
        }
    }
    return false;
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, u32 timeMs) {
    ICameraSceneNode* camera = cameraOf(node);
    if (!camera)
        return;

    // Taking the first time as the reference makes the first step's elapsed time 0, so the camera
    // does not leap by the whole time since start.
    if (m_firstUpdate) {
        if (m_cursorControl)
            m_centerCursor = m_cursorPos = m_cursorControl->getRelativePosition();
        m_lastAnimationTime = timeMs;
        m_firstUpdate = false;
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 10
    // is 16 ms.
    const f32 elapsed = (f32)(u32)(timeMs - m_lastAnimationTime);
    m_lastAnimationTime = timeMs;

    core::vector3df position = camera->getPosition();
    const core::vector3df direction = camera->getTarget() - camera->getAbsolutePosition();
    f32 yaw = wrapDegrees((f32)(std::atan2((f64)direction.X, (f64)direction.Z) * core::RADTODEG64));
    const f64 horizontal = std::sqrt((f64)direction.X * direction.X + (f64)direction.Z * direction.Z);
    // Level is 0, looking down counts up from 0 and looking up counts down from 360: 30 degrees
    // down gives 120 - 90 = 30, 30 degrees up gives 60 - 90 = -30, wrapped to 330.
    f32 pitch = wrapDegrees((f32)(std::atan2(horizontal, (f64)direction.Y) * core::RADTODEG64 - 90.0));

    const bool cursorMoved = m_cursorPos.X != m_centerCursor.X || m_cursorPos.Y != m_centerCursor.Y;
    if (!m_cursorControl || cursorMoved) {
        pitch -= m_rotateSpeed * (0.5f - m_cursorPos.Y);
        // The forbidden band lies between m and 360 - m, and 2m decides which edge is used. With m
        // = 80, a pitch of 100 goes to 80 and one of 270 goes to 280.
        const f32 m = m_maxVerticalAngle;
        if (pitch > m * 2 && pitch < 360.0f - m)
            pitch = 360.0f - m;
        else if (pitch > m && pitch < 360.0f - m)
            pitch = m;
        yaw += m_rotateSpeed * (0.5f - m_cursorPos.X);
        if (m_cursorControl) {
            m_cursorControl->setPosition(0.5f, 0.5f);
            // The position is read back rather than assumed to be 0.5, so whatever the control
            // reports after centring counts as not moved in the next step.
            m_centerCursor = m_cursorPos = m_cursorControl->getRelativePosition();
        } else {
            m_centerCursor = m_cursorPos;
        }
    }

    const f32 pitchRadians = pitch * core::DEGTORAD;
    const f32 yawRadians = yaw * core::DEGTORAD;
    core::matrix4 turn;
    turn.setRotationRadians(core::vector3df(pitchRadians, yawRadians, 0));
    core::vector3df look(0, 0, LookDistance);
    turn.rotateVect(look);

    core::vector3df moveDirection = m_noVerticalMovement
                                        ? core::vector3df(std::sin(yawRadians), 0, std::cos(yawRadians))
                                        : look;
    moveDirection.normalize();

    // m_moveSpeed is in units per millisecond: a constructor value of 500 is stored as 0.5, and a
    // 20 ms step moves 10 units. m_jumpSpeed is used unscaled, as units per millisecond.
    const f32 step = elapsed * m_moveSpeed;
    if (m_keyStates[EKA_MOVE_FORWARD])
        position += moveDirection * step;
    if (m_keyStates[EKA_MOVE_BACKWARD])
        position -= moveDirection * step;
    const core::vector3df& up = camera->getUpVector();
    // With up (0, 1, 0) and a look along +Z this is +X, the side that EKA_STRAFE_LEFT adds. Y is
    // cleared before normalizing so that level strafing keeps its full speed.
    core::vector3df strafe = up.crossProduct(look);
    if (m_noVerticalMovement)
        strafe.Y = 0;
    strafe.normalize();
    if (m_keyStates[EKA_STRAFE_LEFT])
        position += strafe * step;
    if (m_keyStates[EKA_STRAFE_RIGHT])
        position -= strafe * step;
    if (m_keyStates[EKA_JUMP_UP])
        position += up * (elapsed * m_jumpSpeed);

    camera->setPosition(position);
    // The target moves along with the position; left behind, it would change the direction read in
    // the next step.
    camera->setTarget(position + look);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::createClone() {
    // The speed is multiplied back because the constructor divides it by 1000. The clone gets the
    // construction key map, not one set later through setKeyMap.
    return new CSceneNodeAnimatorCameraFPS(m_cursorControl, m_rotateSpeed, m_moveSpeed * 1000.0f, m_jumpSpeed,
                                           m_constructionKeyMap.empty() ? 0 : m_constructionKeyMap.data(),
                                           (u32)m_constructionKeyMap.size(), m_noVerticalMovement);
}

} // namespace scene
} // namespace quarn
