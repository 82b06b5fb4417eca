/*
 * Holds together the local player controller, the game camera and its scene node, and carries
 * their state to and from a saved game. The controller has to exist before the camera is made,
 * because CreateCamera links the two only when it finds one. Each Update hands one SFrame to both,
 * so they work from the same frame time. On loading, LoadControllers leaves a flag that tells
 * LoadCamera whether a camera block follows, so the two must run in that order.
 */
#include "Interface/Camera/CLevelCameraRig.h"

#include "Interface/Camera/CCustomGameCamera.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CPlayerController.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"

using quarn::core::vector3df;

// Without an Application the frame time is 0, and since the controller multiplies its movement by
// that time, scrolling then moves nothing. Without settings the scroll speed keeps the struct's
// default of 1.
CLevelCameraRig::SFrame CLevelCameraRig::FromProgram() {
    SFrame frame;
    const Application* app = Application::GetInstance();
    frame.appFrameTimeMs = app ? float(app->GetFrameTime()) : 0.f;
    frame.screenWidth = SCR_W;
    frame.screenHeight = SCR_H;
    if (const CGameSettings* settings = app ? app->GetSettings() : nullptr)
        frame.scrollSpeed = settings->m_scrollSensitivity;
    return frame;
}

CLevelCameraRig::CLevelCameraRig(quarn::scene::CSceneManager* scene, EventManager* bus)
    : m_scene(scene), m_bus(bus) {}

CLevelCameraRig::~CLevelCameraRig() { Destroy(); }

// Looked up at each call, so a global scene manager installed after construction is still found.
quarn::scene::CSceneManager* CLevelCameraRig::scene() const { return m_scene ? m_scene : g_sceneManager; }

void CLevelCameraRig::CreatePlayerController(int index, int spawnId) {
    m_controller.reset(new CPlayerController(true, index, m_bus));
    m_controller->m_spawnPointId = spawnId;
    m_controller->SetID(1);
    m_controller->SetScriptedCameras(&m_scripted);
    // Passes on a selection installed before the controller existed; SetSelection covers the other
    // order.
    m_controller->SetSelection(m_selection);
}

void CLevelCameraRig::CreateCamera(int libraryId, bool endingLevel) {
    (void)libraryId;
    m_camera.reset(new CGameCamera());
    m_camera->SetEventBus(m_bus);
    // Without a scene the node stands alone: the view is computed, nothing drawn.
    m_cameraNode = new quarn::scene::CCameraSceneNode(-1, vector3df(), vector3df(0.f, 1.f, 0.f), false);
    m_cameraNode->setName("GameCamera");
    if (quarn::scene::CSceneManager* manager = scene()) {
        // Under the permanent root, so that clearing the level's scene keeps it.
        CHaldenSceneManager* game = dynamic_cast<CHaldenSceneManager*>(manager);
        quarn::scene::ISceneNode* parent = game && game->GetGlobalRoot() ? static_cast<quarn::scene::ISceneNode*>(game->GetGlobalRoot())
                                                                         : manager->getRootSceneNode();
        parent->addChild(m_cameraNode);
        manager->setActiveCamera(m_cameraNode);
    }
    // The camera gets its node whether or not the node joined a scene.
    m_camera->InitCamera(endingLevel, m_cameraNode);
    m_camera->update(0.f);
    if (!m_controller)
        return;
    m_camera->setTarget(m_controller.get(), 0.f, 0.f, vector3df(0.f, 0.f, 1.f));
    m_camera->setCameraTarget(m_controller.get(), 0);
    // Must precede Init: without a camera, Init stops after placing the controller at its spawn
    // point and skips the camera reset.
    m_controller->SetCamera(m_camera.get());
    m_controller->Init();
}

void CLevelCameraRig::Update(float dt) { Update(dt, FromProgram()); }

// The controller moves first so that the camera follows this frame's position and not the last
// one's.
void CLevelCameraRig::Update(float dt, const SFrame& frame) {
    if (m_controller) {
        m_controller->SetApplicationFrameTime(frame.appFrameTimeMs);
        m_controller->SetScreenSize(frame.screenWidth, frame.screenHeight);
        m_controller->SetScrollSpeed(frame.scrollSpeed);
        m_controller->Update(dt);
    }
    if (!m_camera)
        return;
    // A height of 0 would divide by zero; the node then keeps its last ratio. 1024 by 600 gives
    // about 1.71.
    if (m_cameraNode && frame.screenHeight > 0)
        m_cameraNode->setAspectRatio(float(frame.screenWidth) / float(frame.screenHeight));
    m_camera->SetApplicationFrameTime(frame.appFrameTimeMs);
    m_camera->update(dt);
    // Comes last because the corner rays are cast through the camera's view frustum.
    if (m_controller)
        m_controller->ComputeTerrainViewportDimensions();
}

const vector3df* CLevelCameraRig::GetCameraPosition() const {
    if (!m_camera)
        return nullptr;
    return &m_camera->GetPosition();
}

// May be called again, as the destructor does after an explicit call: everything released is also
// reset or nulled. The scripted cameras go first because loaded ones were handed the controller's
// pointer.
void CLevelCameraRig::Destroy() {
    m_scripted.Clear();
    m_controller.reset();
    m_camera.reset();
    if (m_cameraNode) {
        // A scene that went first took the node out of its tree: then its
        // manager is gone too and must not be asked. Otherwise leaving the
        // tree also leaves the manager without an active camera.
        if (m_cameraNode->getParent())
            m_cameraNode->remove();
        // Gives up the reference the rig has held since CreateCamera, apart from the tree's.
        m_cameraNode->drop();
        m_cameraNode = nullptr;
    }
}

void CLevelCameraRig::SetLocalObjectEnded() {
    if (m_controller)
        m_controller->SetObjectEnded(true);
}

void CLevelCameraRig::ResolvePointers() {
    if (m_controller)
        m_controller->PostLoadResolvePointers();
}

bool CLevelCameraRig::IsPlayingCinematic() const { return m_controller && m_controller->IsInCinematic(); }

void CLevelCameraRig::PlayAlertSound(int type) {
    if (m_controller)
        m_controller->PlayAlertSound(type);
}

namespace {
namespace cameraRig {

// More scripted cameras than a mission could start refuse the block.
const quarn::u32 MaxScriptedCameras = 256;

bool refuse(const char* field) {
    CGameLog::error("saved game refused: the level: %s is damaged or cut short", field);
    return false;
}

} // namespace cameraRig
} // namespace

// A controller without a camera is written as a count of 0, so this test must stay the same as the
// one in SaveCamera.
void CLevelCameraRig::SaveControllers(RTSStream& out) const {
    const bool both = m_controller && m_camera;
    out << quarn::u32(both ? 1 : 0);
    if (both)
        out << *m_controller;
}

bool CLevelCameraRig::LoadControllers(RTSStream& in) {
    quarn::u32 count = 0;
    in >> count;
    if (in.HasError() || count > 1)
        return cameraRig::refuse("the player controllers");
    m_cameraBlockExpected = count == 1;
    if (count == 0)
        return true;
    // The block is applied only when read whole; without a controller of
    // its own the rig reads it past.
    CPlayerController spare(false, 0, m_bus);
    in >> (m_controller ? *m_controller : spare);
    // The controller's own reader has already logged the failure, so no second line is written.
    return !in.HasError();
}

void CLevelCameraRig::SaveScriptedCameras(RTSStream& out) const {
    out << quarn::s32(m_scripted.m_activeId) << quarn::u32(m_scripted.Count());
    for (const std::unique_ptr<CCustomGameCamera>& camera : m_scripted.Cameras())
        out << *camera;
}

bool CLevelCameraRig::LoadScriptedCameras(RTSStream& in) {
    quarn::s32 active = 0;
    quarn::u32 count = 0;
    in >> active >> count;
    if (in.HasError() || count > cameraRig::MaxScriptedCameras)
        return cameraRig::refuse("the scripted cameras");
    // Everything is read into a local list first: if the second of three cameras fails, the rig's
    // present list is untouched.
    std::vector<std::unique_ptr<CCustomGameCamera>> read;
    for (quarn::u32 i = 0; i < count; ++i) {
        std::unique_ptr<CCustomGameCamera> camera(CCustomGameCamera::Read(in, m_controller.get()));
        if (!camera)
            return cameraRig::refuse("the scripted cameras");
        read.push_back(std::move(camera));
    }
    m_scripted.Clear();
    for (std::unique_ptr<CCustomGameCamera>& camera : read)
        m_scripted.Add(std::move(camera), false);
    // Set after Clear and Add, so the saved id is the one that remains.
    m_scripted.m_activeId = active;
    return true;
}

void CLevelCameraRig::SaveCamera(RTSStream& out) const {
    if (m_controller && m_camera)
        out << *m_camera;
}

bool CLevelCameraRig::LoadCamera(RTSStream& in) {
    if (!m_cameraBlockExpected)
        return true;
    // The flag is used up here, so a second call without a new controllers block reads nothing.
    m_cameraBlockExpected = false;
    // Takes the block when the rig has no camera, which leaves the stream at whatever follows it.
    CGameCamera spare;
    in >> (m_camera ? *m_camera : spare);
    if (in.HasError())
        return cameraRig::refuse("the camera");
    return true;
}

void CLevelCameraRig::SetSelection(IControllerSelection* selection) {
    m_selection = selection;
    if (m_controller)
        m_controller->SetSelection(selection);
}
