#pragma once

#include "Interface/Camera/CScriptedCameraList.h"

#include "quarn/core/vector3d.h"

#include <memory>

class CGameCamera;
class CPlayerController;
class EventManager;
class IControllerSelection;
class RTSStream;

namespace quarn {
namespace scene {
class CCameraSceneNode;
class CSceneManager;
} // namespace scene
} // namespace quarn

// What a level's services make for its presentation side: the local player
// controller, the game camera on a camera node of the scene (the active
// camera while the rig lives) and the level's scripted cameras (the
// gestures that drive the controller come from the running match's touch
// controls). Each frame (Update): the controller, then the
// camera, then the terrain window the camera sees, published to the level.
// The frame time, screen size and scroll speed come from the program
// unless a test sets them. Main thread.
class CLevelCameraRig {
public:
    // What the rig reads each frame; FromProgram fills it from the program.
    struct SFrame {
        float appFrameTimeMs = 0.f;
        int screenWidth = 1024;
        int screenHeight = 600;
        float scrollSpeed = 1.f;
    };
    static SFrame FromProgram();

    // scene null: the program's; bus null: the program's.
    explicit CLevelCameraRig(quarn::scene::CSceneManager* scene = nullptr, EventManager* bus = nullptr);
    ~CLevelCameraRig();
    CLevelCameraRig(const CLevelCameraRig&) = delete;
    CLevelCameraRig& operator=(const CLevelCameraRig&) = delete;

    // The level's creation path (CLevel::CreatePlayers): the controller at
    // the spawn point, then the camera that follows it and aims at it.
    void CreatePlayerController(int index, int spawnId);
    void CreateCamera(int libraryId, bool endingLevel);
    void Update(float dt);
    void Update(float dt, const SFrame& frame);
    // Null without a camera.
    const quarn::core::vector3df* GetCameraPosition() const;
    void Destroy();
    void SetLocalObjectEnded();
    void ResolvePointers();
    bool IsPlayingCinematic() const;
    void PlayAlertSound(int type);

    // The saved-game blocks (ILevelServices): the controller (a count of 0
    // or 1 and its block), the scripted cameras, and the camera's block,
    // present exactly when a controller was written. Reading refuses, with
    // a log line, a damaged or cut-short block and leaves the state as it
    // was; a save without a controller (an older one, or a headless
    // match's) keeps the controller and camera where they are.
    void SaveControllers(RTSStream& out) const;
    bool LoadControllers(RTSStream& in);
    void SaveScriptedCameras(RTSStream& out) const;
    bool LoadScriptedCameras(RTSStream& in);
    void SaveCamera(RTSStream& out) const;
    bool LoadCamera(RTSStream& in);

    // Installs the selection side for the controller (not owned).
    void SetSelection(IControllerSelection* selection);
    CPlayerController* GetController() const { return m_controller.get(); }
    CGameCamera* GetCamera() const { return m_camera.get(); }
    CScriptedCameraList& ScriptedCameras() { return m_scripted; }

private:
    quarn::scene::CSceneManager* scene() const;

    quarn::scene::CSceneManager* m_scene;
    EventManager* m_bus;
    std::unique_ptr<CPlayerController> m_controller;
    std::unique_ptr<CGameCamera> m_camera;
    quarn::scene::CCameraSceneNode* m_cameraNode = nullptr;
    CScriptedCameraList m_scripted;
    IControllerSelection* m_selection = nullptr;
    // The last controllers block read held a controller: the camera
    // section holds the camera's block.
    bool m_cameraBlockExpected = false;
};
