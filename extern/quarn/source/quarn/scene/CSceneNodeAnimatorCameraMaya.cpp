/*
 * Orbits a camera round a target with mouse drags. Events record only button flags and the cursor
 * position; animateNode turns them into zoom, move and turn gestures. Each gesture stores its
 * start position on its first step, shows a provisional value while the buttons are held, and
 * commits it to the members on release. The camera is then placed from target, distance and two
 * angles, in every step. updateAnimationState goes the other way and derives angles and distance
 * from a given position and target.
 */
#include "quarn/scene/CSceneNodeAnimatorCameraMaya.h"

#include "cameraOf.h"

#include "quarn/core/ICursorControl.h"
#include "quarn/core/SEvent.h"

#include <cmath>

namespace quarn {
namespace scene {

namespace {

// Mouse kinds of a pointer event, as a three-button mouse reports them; a
// touch device sends only the left button's (EPOINTER_INPUT_EVENT).
enum E_MOUSE_KIND : s32 {
    EMK_LEFT_DOWN = EPIE_PRESSED,
    EMK_RIGHT_DOWN = 1,
    EMK_MIDDLE_DOWN = 2,
    EMK_LEFT_UP = EPIE_RELEASED,
    EMK_RIGHT_UP = 4,
    EMK_MIDDLE_UP = 5,
    EMK_MOVED = EPIE_MOVED,
    // The two kinds after the buttons and the move; the orbit camera leaves
    // them to other receivers.
    EMK_PASSED_ON_FIRST = 7,
    EMK_PASSED_ON_LAST = 8
};
static_assert(EMK_LEFT_DOWN == 0 && EMK_LEFT_UP == 3 && EMK_MOVED == 6, "the touch kinds are the left button's");

// The working value of a zoom gesture never comes closer than this.
const f32 MinShownZoom = 0.1f;

} // namespace

CSceneNodeAnimatorCameraMaya::CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, f32 rotateSpeed,
                                                           f32 zoomSpeed, f32 translationSpeed)
    : m_cursorControl(cursorControl), m_pos(0, 0, 0), m_zooming(false), m_rotating(false), m_translating(false),
      m_zoomSpeed(zoomSpeed), m_rotateSpeed(rotateSpeed), m_translateSpeed(translationSpeed), m_currentZoom(StartZoom),
      m_rotX(0), m_rotY(0), m_oldCamera(0), m_mousePos(0.5f, 0.5f) {
    allKeysUp();
    if (m_cursorControl) {
        m_cursorControl->grab();
        m_mousePos = m_cursorControl->getRelativePosition();
    }
}

CSceneNodeAnimatorCameraMaya::~CSceneNodeAnimatorCameraMaya() {
    if (m_cursorControl)
        m_cursorControl->drop();
}

bool CSceneNodeAnimatorCameraMaya::isMouseKeyDown(s32 button) const {
    // The range test keeps a button number outside the enum from indexing past m_mouseKeys.
    return button >= 0 && button < EB_COUNT && m_mouseKeys[button];
}

void CSceneNodeAnimatorCameraMaya::allKeysUp() {
    for (bool& key : m_mouseKeys)
        key = false;
}

bool CSceneNodeAnimatorCameraMaya::onEvent(const SEvent& event) {
    if (event.EventType != EET_POINTER_INPUT_EVENT)
        return false;
    switch (event.PointerInput.Action) {
    case EMK_LEFT_DOWN:
        m_mouseKeys[EB_LEFT] = true;
        return true;
    case EMK_RIGHT_DOWN:
        m_mouseKeys[EB_RIGHT] = true;
        return true;
    case EMK_MIDDLE_DOWN:
        m_mouseKeys[EB_MIDDLE] = true;
        return true;
    case EMK_LEFT_UP:
        m_mouseKeys[EB_LEFT] = false;
        return true;
    case EMK_RIGHT_UP:
        m_mouseKeys[EB_RIGHT] = false;
        return true;
    case EMK_MIDDLE_UP:
        m_mouseKeys[EB_MIDDLE] = false;
        return true;
    case EMK_MOVED:
        if (m_cursorControl)
            m_mousePos = m_cursorControl->getRelativePosition();
        return true;
    case EMK_PASSED_ON_FIRST:
    case EMK_PASSED_ON_LAST:
        return false;
    // Other pointer kinds are consumed as well; only the two passed-on kinds reach other
    // receivers.
    default:
        return true;
    }
}

void CSceneNodeAnimatorCameraMaya::animateNode(ISceneNode* node, u32) {
    ICameraSceneNode* camera = cameraOf(node);
    if (!camera)
        return;
    // m_oldTarget is the committed target and is reloaded only when the camera changes. A target
    // set from outside on the same camera is therefore overwritten in the next step, while angles
    // and zoom carry over to a new camera.
    if (camera != m_oldCamera) {
        m_oldTarget = camera->getTarget();
        m_oldCamera = camera;
    }
    m_target = camera->getTarget();

    // These are the values shown in this step; the members stay at the last committed state until
    // a gesture ends, so a drag is measured from its start and does not add up step by step.
    f32 nRotX = m_rotX;
    f32 nRotY = m_rotY;
    f32 nZoom = m_currentZoom;

    // Zoom: middle, or left and right together.
    if ((isMouseKeyDown(EB_LEFT) && isMouseKeyDown(EB_RIGHT)) || isMouseKeyDown(EB_MIDDLE)) {
        if (!m_zooming) {
            m_zoomStart = m_mousePos;
            m_zooming = true;
        } else {
            // Moving left increases the distance: from 0.5 to 0.4 at a zoom speed of 200 adds 20.
            nZoom = m_currentZoom + (m_zoomStart.X - m_mousePos.X) * m_zoomSpeed;
            if (nZoom < MinShownZoom)
                nZoom = MinShownZoom;
        }
    } else if (m_zooming) {
        const f32 old = m_currentZoom;
        m_currentZoom = m_currentZoom + (m_zoomStart.X - m_mousePos.X) * m_zoomSpeed;
        // A drag that ends below zero is dropped and the distance from before it stays.
        if (m_currentZoom < 0)
            m_currentZoom = old;
        nZoom = m_currentZoom;
        // Cleared before the move and turn tests below, so when one of two buttons is released,
        // the other can start its own gesture in this same step.
        m_zooming = false;
    }

    // The view plane's axes, for moving.
    core::vector3df translation = m_oldTarget;
    const core::vector3df& up = camera->getUpVector();
    const core::vector3df toCamera = camera->getPosition() - m_target;
    core::vector3df axisX = up.crossProduct(toCamera);
    axisX.normalize();
    const SViewFrustum& frustum = *camera->getViewFrustum();
    // The far plane's bottom edge, left to right corner reversed; a corner
    // whose planes do not meet in one point is (0, 0, 0).
    const core::vector3df across = frustum.getFarLeftDown() - frustum.getFarRightDown();
    // The product is perpendicular to the view line and to the far plane's bottom edge. The sign
    // of up.Y picks which of the two opposite directions is used.
    core::vector3df axisY = (up.Y > 0 ? toCamera : -toCamera).crossProduct(across);
    axisY.normalize();

    // Move: right alone.
    const core::vector3df moved = axisX * ((m_translateStart.X - m_mousePos.X) * m_translateSpeed) +
                                  axisY * ((m_translateStart.Y - m_mousePos.Y) * m_translateSpeed);
    if (isMouseKeyDown(EB_RIGHT) && !m_zooming) {
        if (!m_translating) {
            m_translateStart = m_mousePos;
            m_translating = true;
        } else {
            // translation starts from m_oldTarget in every step and moved covers the whole drag,
            // so the offset is applied once, not accumulated.
            translation += moved;
        }
    } else if (m_translating) {
        translation += moved;
        // Only here does the move become permanent; the next step starts from this target.
        m_oldTarget = translation;
        m_translating = false;
    }

    // Turn: left alone.
    if (isMouseKeyDown(EB_LEFT) && !m_zooming) {
        if (!m_rotating) {
            m_rotateStart = m_mousePos;
            m_rotating = true;
            nRotX = m_rotX;
            nRotY = m_rotY;
        } else {
            nRotX = m_rotX + (m_rotateStart.X - m_mousePos.X) * m_rotateSpeed;
            nRotY = m_rotY + (m_rotateStart.Y - m_mousePos.Y) * m_rotateSpeed;
        }
    } else if (m_rotating) {
        // Also reached when the second button goes down during a turn: m_zooming is then set, and
        // the turn is committed as far as it got.
        m_rotX += (m_rotateStart.X - m_mousePos.X) * m_rotateSpeed;
        m_rotY += (m_rotateStart.Y - m_mousePos.Y) * m_rotateSpeed;
        nRotX = m_rotX;
        nRotY = m_rotY;
        m_rotating = false;
    }

    // Place the camera on its sphere round the target.
    m_target = translation;
    m_pos = translation;
    // The camera starts on the +X side at the zoom distance. The tilt in the XY plane has to come
    // first, while the offset still lies in that plane; the XZ turn then swings the tilted offset
    // round the vertical axis.
    m_pos.X += nZoom;
    m_pos.rotateXYBy(nRotY, m_target);
    m_pos.rotateXZBy(nRotX, m_target);
    core::vector3df newUp(0, 1, 0);
    // The opposite tilt and the extra half turn keep the up vector at right angles to the view
    // line. A fixed (0, 1, 0) would be parallel to it with the camera straight above or below the
    // target.
    newUp.rotateXYBy(-nRotY);
    newUp.rotateXZBy(nRotX + 180.0f);

    camera->setPosition(m_pos);
    camera->setTarget(m_target);
    camera->setUpVector(newUp);
}

void CSceneNodeAnimatorCameraMaya::updateAnimationState(const core::vector3df& position,
                                                        const core::vector3df& target) {
    const core::vector3df d = position - target;
    const f64 dx = d.X, dy = d.Y, dz = d.Z;

    f64 rotX;
    // The axis cases are split off because f would be 0 here and the quotient below would divide
    // by it. With dx also 0, the heading is 0.
    if (dz == 0) {
        rotX = dx < 0 ? 180 : 0;
    } else if (dx == 0) {
        rotX = dz < 0 ? 90 : 270;
    } else {
        const f64 f = dz / std::sqrt(dz * dz + dx * dx);
        // This is the arc cosine of f, except that a negative f gives a negative angle, which the
        // quadrant cases below make up for. For dx = 3, dz = -3, a is -45 and rotX is -45 + 90 =
        // 45.
        const f64 a = std::atan(std::sqrt(1 - f * f) / f) * core::RADTODEG64;
        if (dx > 0 && dz > 0)
            rotX = a + 270;
        else if (dx > 0)
            rotX = a + 90;
        else if (dz < 0)
            rotX = 90 - a;
        else
            rotX = 270 - a;
    }
    m_rotX = (f32)rotX;

    const f64 radians = m_rotX * core::DEGTORAD64;
    // The horizontal distance, measured along the heading just found; it takes the place of dx in
    // the same scheme for the tilt.
    const f64 h = dx * std::cos(radians) - dz * std::sin(radians);
    f64 rotY;
    if (dy == 0) {
        rotY = h < 0 ? -180 : 0;
    } else if (h == 0) {
        // Straight above the target gives -270 and straight below gives -90. The tilts found here
        // run from -360 to 0.
        rotY = dy < 0 ? -90 : -270;
    } else {
        const f64 g = dy / std::sqrt(dy * dy + h * h);
        const f64 b = std::atan(std::sqrt(1 - g * g) / g) * core::RADTODEG64;
        if (h > 0 && dy > 0)
            rotY = -(b + 270);
        else if (h > 0)
            rotY = -(b + 90);
        else if (dy < 0)
            rotY = -(90 - b);
        else
            rotY = -(270 - b);
    }
    m_rotY = (f32)rotY;
    m_currentZoom = d.getLength();
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraMaya::createClone() {
    // Only the cursor control and the speeds are handed over; the clone starts with zero angles
    // and StartZoom.
    return new CSceneNodeAnimatorCameraMaya(m_cursorControl, m_rotateSpeed, m_zoomSpeed, m_translateSpeed);
}

} // namespace scene
} // namespace quarn
