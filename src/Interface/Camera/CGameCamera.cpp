// The game camera. Each followed frame it stands at H sin(pitch) behind the
// controller along the yaw (with the default 330 degrees: -H/2 along x) and
// eases its height towards H cos(pitch) above the highest ground under
// either point, by a tenth of the difference a frame: the easing is per
// frame by design, only the turn is timed (by the application's frame
// time, not the level's, so a paused level still turns).
// Turning is a slerp between the orientation at the last re-aim and the one
// that looks at the target, re-aimed every frame so a moving target is
// tracked. Orientations are "from +Y" rotations: the forward axis of the
// camera object is +Y.
#include "Interface/Camera/CGameCamera.h"

#include "Interface/Camera/CPlayerController.h"
#include "Interface/Camera/SCameraEvents.h"

#include "Application/Data/RTSStream.h"
#include "Application/Input/EventManager.h"
#include "Application/Log/CGameLog.h"
#include "Application/Settings/CDesignSettings.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Sound/CorvaSoundManager.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/SViewFrustum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using quarn::core::quaternion;
using quarn::core::vector3df;

namespace {
namespace gameCamera {

const double DegToRad = 3.14159265358979323846 / 180.0;
// Degrees to radians, scaled from the 480-wide screen's horizontal field
// to the vertical one.
const float FovScale = 0.011635528f;
// Sixty degrees, which is also what 90 degrees comes to after scaling by FovScale.
const float ResetFovRadians = 1.0471976f;
const float AnimatedFar = 20000.f;
const float ScriptedFarExtra = 2000.f;
const float HeightEasing = 0.1f;
const float MoveEpsilon = 1e-6f;
const int DefaultDirectionTurnMs = 2000;
const vector3df Forward(0.f, 1.f, 0.f);
const vector3df Up(0.f, 0.f, 1.f);

vector3df normalised(vector3df v) {
    v.normalize();
    return v;
}

} // namespace gameCamera
} // namespace

const float CGameCamera::FOV = 90.f;
const float CGameCamera::ZNEAR = 20.f;
const float CGameCamera::ZFAR = 10000.f;

// Without a design settings instance the defaults of SSettings are returned. Only the two heights
// depend on openGL11.
CGameCamera::SSettings CGameCamera::SSettings::FromDesign(bool openGL11) {
    SSettings s;
    const CDesignSettings* d = CDesignSettings::instance();
    if (!d)
        return s;
    s.pitch = d->CAMERA_PITCH;
    s.pitchZoom = d->CAMERA_PITCH_ZOOM;
    s.yaw = d->CAMERA_YAW;
    s.height = openGL11 ? d->CAMERA_HEIGHT_OPENGL11 : d->CAMERA_HEIGHT;
    s.heightZoom = openGL11 ? d->CAMERA_HEIGHT_ZOOM_OPENGL11 : d->CAMERA_HEIGHT_ZOOM;
    s.fov = d->CAMERA_FOV;
    s.fovZoom = d->CAMERA_FOV_ZOOM;
    s.defaultZoom = d->CAMERA_DEFAULT_ZOOM;
    return s;
}

// The zoom starts from the design default. A later SetSettings replaces the settings but leaves
// m_zoom alone until InitCamera applies the new default.
CGameCamera::CGameCamera() : m_zoom(0.f), m_settings(SSettings::FromDesign(false)) {
    SetID(-1);
    m_zoom = m_settings.defaultZoom;
}

CGameCamera::~CGameCamera() {
    if (m_cameraNode)
        m_cameraNode->drop();
}

// rotationFromTo needs unit vectors, so the direction is normalised here and callers may pass any
// length. A zero vector has no direction and would not normalise, hence the early return.
quaternion CGameCamera::LookRotation(const vector3df& direction) {
    quaternion q;
    if (direction.getLengthSQ() == 0.f)
        return q;
    q.rotationFromTo(gameCamera::Forward, gameCamera::normalised(direction));
    return q;
}

// The new node is grabbed before the old one is dropped, so passing the node already held cannot
// destroy it in between. The mode flag is set first because resetCamera chooses the far plane by
// it.
void CGameCamera::InitCamera(bool animationDriven, quarn::scene::ICameraSceneNode* cameraNode) {
    m_animationDriven = animationDriven;
    if (cameraNode)
        cameraNode->grab();
    if (m_cameraNode)
        m_cameraNode->drop();
    m_cameraNode = cameraNode;
    resetCamera();
    m_zoom = m_settings.defaultZoom;
    PlayAnimation("idle");
}

void CGameCamera::resetCamera() {
    if (m_cameraNode) {
        m_cameraNode->setUpVector(gameCamera::Up);
        if (m_animationDriven) {
            m_cameraNode->setFarValue(gameCamera::AnimatedFar);
        } else {
            m_cameraNode->setFOV(gameCamera::ResetFovRadians);
            m_cameraNode->setFarValue(ZFAR);
        }
        m_cameraNode->setNearValue(ZNEAR);
    }
    // Ends a running turn and forgets the target. With a controller, both ends of the turn are set
    // to its forward axis, so the next followed frame shows that orientation at once.
    m_turnRemaining = 0.f;
    m_targetPoint = nullptr;
    if (!m_controller)
        return;
    m_fromRotation = m_toRotation = LookRotation(m_controller->GetForwardAxis());
}

void CGameCamera::ActivateFromCurrentCamera() {
    if (m_cameraNode && m_cameraNode->getSceneManager())
        m_cameraNode->getSceneManager()->setActiveCamera(m_cameraNode);
    // A zero step brings the node up to date before it is first drawn. The height easing and the
    // turn do not depend on dt, so both still advance by one frame.
    update(0.f);
}

// The controller is only pointed to, not owned, and update reads it every frame, so it has to be
// replaced or cleared before it is destroyed.
void CGameCamera::setTarget(CPlayerController* controller, float, float value, const vector3df&) {
    if (m_animationDriven)
        return;
    m_controller = controller;
    m_followValue = value;
}

// Starts from m_lookDir, the last direction aimed at, so m_fromRotation has to be computed before
// m_lookDir is overwritten. A turnMs of 0 leaves nothing remaining, and the next update goes
// straight to the target.
void CGameCamera::startTurn(const vector3df& target, int turnMs) {
    m_turnDuration = m_turnRemaining = float(turnMs);
    m_fromRotation = LookRotation(m_lookDir);
    const vector3df direction = gameCamera::normalised(target - GetPosition());
    m_toRotation = LookRotation(direction);
    m_lookDir = direction;
}

void CGameCamera::setCameraTarget(CGameObject* object, int turnMs) {
    if (m_animationDriven)
        return;
    if (object) {
        // Keeps the address of the object's position, which is how a moving object is tracked
        // without further calls. The object must therefore outlive its role as target. Passing
        // null reads through the pointer one last time, so that call has to come while the object
        // still exists.
        m_targetPoint = &object->GetPosition();
        startTurn(*m_targetPoint, turnMs);
        return;
    }
    if (!m_targetPoint)
        return;
    // The last direction becomes the fixed aim. A turn in progress is left running and finishes
    // towards it.
    const vector3df d = *m_targetPoint - GetPosition();
    m_toRotation = LookRotation(d);
    m_lookDir = d;
    m_targetPoint = nullptr;
}

void CGameCamera::setCameraTarget(const vector3df& point, int turnMs) {
    if (m_animationDriven)
        return;
    // Copied first, since the caller's point may be a temporary while m_targetPoint is read on
    // later frames.
    m_ownTarget = point;
    m_targetPoint = &m_ownTarget;
    startTurn(m_ownTarget, turnMs);
}

// Turns between two given directions, independent of where the camera looks now. It does not clear
// m_targetPoint: if one is set, updateCameraTarget replaces the end rotation on the next update.
void CGameCamera::SetDirectionToReach(const vector3df& from, const vector3df& to, float turnMs) {
    if (m_animationDriven)
        return;
    if (turnMs == -1.f)
        turnMs = float(gameCamera::DefaultDirectionTurnMs);
    m_turnDuration = m_turnRemaining = turnMs;
    m_fromRotation = LookRotation(from);
    m_toRotation = LookRotation(to);
    m_lookDir = to;
}

void CGameCamera::updateCameraTarget() {
    if (m_animationDriven || !m_targetPoint)
        return;
    // Only the end of the turn moves; m_fromRotation and the remaining time stay, so a blend in
    // progress bends towards the new aim instead of restarting.
    const vector3df d = gameCamera::normalised(*m_targetPoint - GetPosition());
    m_toRotation = LookRotation(d);
    m_lookDir = d;
}

// True while the camera's position follows from the controller. When false with a controller set,
// the position is left to SetPosition callers and update only aims the camera.
bool CGameCamera::placesCamera() const { return m_controller && m_controller->IsCameraOnController(); }

// The order matters: position first, then the aim, which depends on the position, then the turn,
// and only then the node, the far edge and the moved event. Without a controller only the lens,
// the object's own update and the listener are handled.
void CGameCamera::update(float dt) {
    if (m_animationDriven) {
        CGameObject::Update(int(dt));
        return;
    }
    if (m_cameraNode)
        m_cameraNode->setFarValue(!m_controller || placesCamera() ? ZFAR : ZFAR + gameCamera::ScriptedFarExtra);
    // While the controller places the camera, the angle is blended by the zoom; otherwise the
    // normal setting applies. An angle of 40 degrees becomes 40 * 0.011635528, about 0.465
    // radians.
    double fov = m_settings.fov;
    if (placesCamera())
        fov = double(m_zoom) * m_settings.fovZoom + (1.0 - double(m_zoom)) * m_settings.fov;
    // A field of view asked for since the last frame (the active scripted
    // camera's, every frame while it carries one) holds over the blend;
    // otherwise the blend would undo it before the frame is drawn.
    if (m_cameraNode && !m_fovRequested)
        m_cameraNode->setFOV(float(fov) * gameCamera::FovScale);
    // A request lasts for one update, so a caller that wants to keep its angle has to call SetFov
    // again before each one.
    m_fovRequested = false;
    if (!m_controller) {
        CGameObject::Update(int(dt));
        UpdateListenerPosition(true);
        return;
    }
    const vector3df start = GetPosition();
    const vector3df t = m_controller->GetPosition();
    if (placesCamera()) {
        // With the constructed settings and a zoom of 0.33, the pitch is 0.33 * 310 + 0.67 * 330 =
        // 323.4 degrees and the height 0.33 * 3520 + 0.67 * 6105, about 5252. That puts the camera
        // about 3131 behind the controller along x and aims for about 4216 above the ground.
        const double z = m_zoom;
        const float pitch = float(z * m_settings.pitchZoom + (1.0 - z) * m_settings.pitch);
        float zoomed = 0.f, normal = 0.f;
        const float h = GetCameraHeight(zoomed, normal);
        const float p = float(pitch * gameCamera::DegToRad);
        const float y = float(m_settings.yaw * gameCamera::DegToRad);
        vector3df next(t.X + h * std::sin(p) * std::cos(y), t.Y + h * std::sin(p) * std::sin(y), 0.f);
        // Ground is sampled under both the controller and the camera, so a hill beneath either one
        // lifts the view. The controller's z is passed for the camera's point because next.Z is
        // still 0, and without a terrain that z is what comes back.
        const float ground = std::fmax(ComputeCameraHeight(t, t), ComputeCameraHeight(vector3df(next.X, next.Y, t.Z), t));
        // From a height of 1000 with a goal of 2000, successive frames give 1100, then 1190, then
        // 1271; the gap shrinks by a tenth each time.
        next.Z = start.Z + (ground + h * std::cos(p) - start.Z) * gameCamera::HeightEasing;
        m_cameraPosition = next;
    }
    // Must follow the new position, or the aim would lag the camera by a frame.
    updateCameraTarget();
    if (m_turnRemaining > 0.f) {
        quaternion q;
        // The fraction is the elapsed part of the turn, and the time is taken off afterwards, so
        // the first frame still shows the starting orientation. For a 2000 ms turn at 50 ms a
        // frame it runs 0, 0.025, 0.05 and so on. Once nothing remains, the other branch sets the
        // exact end rotation.
        q.slerp(m_fromRotation, m_toRotation, (m_turnDuration - m_turnRemaining) / m_turnDuration);
        m_rotation = q;
        m_turnRemaining -= m_appFrameTime;
    } else {
        m_rotation = m_toRotation;
    }
    applyView();
    // Reads the frustum that applyView has just recalculated, so it has to come after it.
    m_farTopEdge = farTopEdge(m_cameraNode);
    const vector3df now = GetPosition();
    // Only position counts: a turn on the spot raises nothing. The comparison is with the position
    // at the start of this update, so a SetPosition made before it is not seen as movement here.
    if (std::fabs(now.X - start.X) > gameCamera::MoveEpsilon || std::fabs(now.Y - start.Y) > gameCamera::MoveEpsilon ||
        std::fabs(now.Z - start.Z) > gameCamera::MoveEpsilon)
        raiseMoved();
    CGameObject::Update(int(dt));
    UpdateListenerPosition(true);
}

void CGameCamera::applyView() {
    if (!m_cameraNode)
        return;
    m_cameraNode->setPosition(m_cameraPosition);
    // The node aims at a point rather than by a rotation, so one unit along the turned forward
    // axis is enough to give the direction.
    m_cameraNode->setTarget(m_cameraPosition + m_rotation * gameCamera::Forward);
    m_cameraNode->updateAbsolutePosition(false);
    // The frustum and view follow at the frame's registration; recomputed
    // here so that the far-top edge and the corner rays see this frame's.
    if (quarn::scene::CCameraSceneNode* camera = dynamic_cast<quarn::scene::CCameraSceneNode*>(m_cameraNode))
        camera->recalculateMatrices();
}

// The vector along the top edge of the far plane, from its left corner to its right one. It is
// zero without a node or a frustum.
vector3df CGameCamera::farTopEdge(const quarn::scene::ICameraSceneNode* node) {
    if (!node)
        return vector3df();
    const quarn::scene::SViewFrustum* frustum = node->getViewFrustum();
    if (!frustum)
        return vector3df();
    return frustum->getFarRightUp() - frustum->getFarLeftUp();
}

void CGameCamera::raiseMoved() {
    EventManager* bus = m_bus ? m_bus : EventManager::instance();
    if (bus)
        bus->raiseSync(ZeroEvent(ECE_CAMERA_MOVED));
}

void CGameCamera::SetPosition(const vector3df& position) {
    if (m_animationDriven)
        return;
    // The base object and m_cameraPosition both take the value; GetPosition here answers from the
    // latter, which is also what the view uses.
    CGameObject::SetPosition(position);
    m_cameraPosition = position;
    applyView();
}

const vector3df& CGameCamera::GetPosition() const { return m_cameraPosition; }

// Takes effect on the node at once, but with a controller set the next update replaces it with the
// turn's rotation or m_toRotation. To keep a direction, set it through the target or
// SetDirectionToReach.
void CGameCamera::SetRotation(const quaternion& rotation) {
    if (m_animationDriven)
        return;
    m_rotation = rotation;
    applyView();
}

bool CGameCamera::SetFov(int degrees) {
    if (m_animationDriven)
        return true;
    if (degrees < 0) {
        CGameLog::error("FOV value not found !!");
        return false;
    }
    // The same scaling as FovScale, written out: degrees to radians, then 320 / 480. Thus 40 gives
    // about 0.465 radians, matching what update computes for a setting of 40.
    if (m_cameraNode)
        m_cameraNode->setFOV(float(degrees) * 0.017453292f * 320.f / 480.f);
    // Set even without a node, and consumed by the next update that is not animation-driven.
    m_fovRequested = true;
    return true;
}

float CGameCamera::GetCameraHeight(float& zoomedHeight, float& normalHeight) const {
    zoomedHeight = m_settings.heightZoom;
    normalHeight = m_settings.height;
    // A zoom of 0 gives the normal height and 1 the zoomed one. The two unblended heights go back
    // through the parameters.
    return m_zoom * zoomedHeight + (1.f - m_zoom) * normalHeight;
}

float CGameCamera::ComputeCameraHeight(vector3df point, vector3df) const {
    const Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr;
    if (!terrain)
        return point.Z;
    int tx = 0, ty = 0;
    terrain->GetCoordFromPos(point.X, point.Y, tx, ty);
    // Behind the controller at the map's edge the camera stands off the
    // grid: the nearest tile's corners count.
    tx = std::max(0, std::min(terrain->GetWidth() - 1, tx));
    // Clamping covers the tile, not its far corners: on the last row or column the lookups below
    // ask for index GetWidth() or GetHeight(), so the terrain must answer for one corner more than
    // it has tiles.
    ty = std::max(0, std::min(terrain->GetHeight() - 1, ty));
    float h = terrain->heightFromCoord(tx, ty);
    h = std::fmax(h, terrain->heightFromCoord(tx + 1, ty));
    h = std::fmax(h, terrain->heightFromCoord(tx, ty + 1));
    return std::fmax(h, terrain->heightFromCoord(tx + 1, ty + 1));
}

// While the controller places the camera, the listener stands at the controller facing +X with z
// up, so sounds are heard from the spot being watched and not from the camera high above.
// Otherwise it sits at the node and turns with m_rotation. Passing false takes the position from
// the scene's active camera.
void CGameCamera::UpdateListenerPosition(bool fromOwnNode) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound)
        return;
    const quarn::scene::ICameraSceneNode* node = m_cameraNode;
    if (!fromOwnNode && m_cameraNode && m_cameraNode->getSceneManager())
        node = m_cameraNode->getSceneManager()->getActiveCamera();
    vector3df position = node ? node->getAbsolutePosition() : GetPosition();
    vector3df forward = gameCamera::Forward;
    vector3df up = gameCamera::Up;
    if (placesCamera()) {
        position = m_controller->GetPosition();
        forward = vector3df(1.f, 0.f, 0.f);
    } else if (m_controller) {
        forward = m_rotation * forward;
        up = m_rotation * up;
    }
    sound->SetListenerPos(position, forward, up, 1000, 1000, 1.f);
}

void CGameCamera::CM_SendEvent(const char* name, void*) {
    if (m_animationDriven || !name)
        return;
    if (std::strcmp(name, "moveEnd") != 0 && std::strcmp(name, "followended") != 0)
        return;
    CGameLog::log("CGameCamera::CM_SendEvent %s", name);
    if (m_reverseAction) {
        // Cleared before the controller is told, so that an event sent back from that call does
        // not take this branch again.
        m_reverseAction = false;
        if (m_controller)
            m_controller->CM_SendEvent("cameraActionEnd", nullptr);
    } else {
        updateCameraTarget();
        // With a target the rotation jumps to the fresh aim and is shown at once, without waiting
        // for the next update.
        if (m_targetPoint)
            m_rotation = m_toRotation;
        applyView();
    }
    if (m_cameraNode)
        m_cameraNode->setUpVector(gameCamera::Up);
}

// Returns -1 when the object has no animation component.
int CGameCamera::GetCameraAnimation(const char* name) const {
    const IAnimationComponent* animation = GetAnimation();
    return animation ? animation->FindClip(name) : -1;
}

void CGameCamera::PlayCameraAnimation(int id, bool loop) {
    IAnimationComponent* animation = GetAnimation();
    if (!animation)
        return;
    animation->PlayClip(id);
    // Set after PlayClip, so the caller's choice is the one that stands whatever starting the clip
    // did to the controller.
    if (SAnimationController* controller = animation->GetController())
        controller->loop = loop;
}

bool CGameCamera::IsCurrentAnimFinished() const {
    IAnimationComponent* animation = GetAnimation();
    const SAnimationController* controller = animation ? animation->GetController() : nullptr;
    // A missing component or controller counts as finished, so code waiting for the end is not
    // held up. A looping clip never does.
    return !controller || (controller->ended && !controller->loop);
}

bool CGameCamera::IsCurrentAnimationLooping() const {
    IAnimationComponent* animation = GetAnimation();
    if (!animation)
        return false;
    const SAnimationController* controller = animation->GetController();
    return !controller || (controller->ended && !controller->loop);
}

// The field order is the save format and must match the reading operator exactly. The controller,
// the target point and the driving mode are not written, so they have to be set up again around a
// load.
RTSStream& operator<<(RTSStream& out, const CGameCamera& camera) {
    out << camera.m_followValue << camera.m_lookDir << camera.m_fromRotation << camera.m_toRotation
        << camera.m_turnRemaining << camera.m_turnDuration << camera.m_zoom << camera.m_farTopEdge;
    return out << camera.GetPosition() << camera.GetRotation() << camera.GetScale();
}

RTSStream& operator>>(RTSStream& in, CGameCamera& camera) {
    // Everything is read into locals first, so a stream error leaves the camera as it was instead
    // of half loaded.
    float followValue = 0.f, turnRemaining = 0.f, turnDuration = 0.f, zoom = 0.f;
    CGameCamera::vector3df lookDir, farTopEdge, position, scale;
    CGameCamera::quaternion from, to, rotation;
    in >> followValue >> lookDir >> from >> to >> turnRemaining >> turnDuration >> zoom >> farTopEdge;
    in >> position >> rotation >> scale;
    if (in.HasError())
        return in;
    camera.m_followValue = followValue;
    camera.m_lookDir = lookDir;
    camera.m_fromRotation = from;
    camera.m_toRotation = to;
    camera.m_turnRemaining = turnRemaining;
    camera.m_turnDuration = turnDuration;
    // A zoom outside the slider's range would put the camera anywhere.
    camera.m_zoom = zoom >= 0.f && zoom <= 1.f ? zoom : camera.m_settings.defaultZoom;
    camera.m_farTopEdge = farTopEdge;
    // The position and rotation setters also refresh the node, but they ignore the values when the
    // camera is animation-driven; the fields above are restored in either mode.
    camera.SetPosition(position);
    camera.SetRotation(rotation);
    camera.SetScale(scale);
    return in;
}
