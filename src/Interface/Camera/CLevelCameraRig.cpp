#include "Interface/Camera/CLevelCameraRig.h"

#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CPlayerController.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"

using quarn::core::vector3df;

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
    : m_scene(scene), m_bus(bus), m_gestures(bus) {}

CLevelCameraRig::~CLevelCameraRig() { Destroy(); }

quarn::scene::CSceneManager* CLevelCameraRig::scene() const { return m_scene ? m_scene : g_sceneManager; }

void CLevelCameraRig::CreatePlayerController(int index, int spawnId) {
    m_controller.reset(new CPlayerController(true, index, m_bus));
    m_controller->m_spawnPointId = spawnId;
    m_controller->SetID(1);
    m_controller->SetScriptedCameras(&m_scripted);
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
    m_camera->InitCamera(endingLevel, m_cameraNode);
    m_camera->update(0.f);
    if (!m_controller)
        return;
    m_camera->setTarget(m_controller.get(), 0.f, 0.f, vector3df(0.f, 0.f, 1.f));
    m_camera->setCameraTarget(m_controller.get(), 0);
    m_controller->SetCamera(m_camera.get());
    m_controller->Init();
    m_gestures.SetCamera(m_camera.get());
}

void CLevelCameraRig::Update(float dt) { Update(dt, FromProgram()); }

void CLevelCameraRig::Update(float dt, const SFrame& frame) {
    if (m_controller) {
        m_controller->SetApplicationFrameTime(frame.appFrameTimeMs);
        m_controller->SetScreenSize(frame.screenWidth, frame.screenHeight);
        m_controller->SetScrollSpeed(frame.scrollSpeed);
        m_controller->Update(dt);
    }
    m_gestures.SetScreenHeight(frame.screenHeight);
    if (!m_camera)
        return;
    if (m_cameraNode && frame.screenHeight > 0)
        m_cameraNode->setAspectRatio(float(frame.screenWidth) / float(frame.screenHeight));
    m_camera->SetApplicationFrameTime(frame.appFrameTimeMs);
    m_camera->update(dt);
    if (m_controller)
        m_controller->ComputeTerrainViewportDimensions();
}

const vector3df* CLevelCameraRig::GetCameraPosition() const {
    if (!m_camera)
        return nullptr;
    return &m_camera->GetPosition();
}

void CLevelCameraRig::Destroy() {
    m_gestures.Register(false);
    m_gestures.SetCamera(nullptr);
    m_scripted.Clear();
    m_controller.reset();
    m_camera.reset();
    if (m_cameraNode) {
        // A scene that went first took the node out of its tree: then its
        // manager is gone too and must not be asked. Otherwise leaving the
        // tree also leaves the manager without an active camera.
        if (m_cameraNode->getParent())
            m_cameraNode->remove();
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

void CLevelCameraRig::SetSelection(IControllerSelection* selection) {
    m_selection = selection;
    if (m_controller)
        m_controller->SetSelection(selection);
}
