#pragma once

#include "Application/Input/IEventRecv.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/line3d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/rect.h"
#include "quarn/core/vector2d.h"

#include <string>

class CCameraWayPointObject;
class CGameCamera;
class CScriptedCameraList;
class CWayPointObject;
class Entity;
class EventManager;
class IControllerSelection;
class IControllerSounds;
class RTSStream;

// The local player's eye point on the map: its position is the ground
// point the game camera looks at, so scrolling the map moves this object.
// It takes the gesture events of the full-screen layer and the minimap
// from the bus and, each frame (Update, before the camera's update): runs
// the level's scripted cameras and hands the active one's position,
// target and field of view to the camera; advances its scripted rectangle
// and way-point walk; turns scroll input into a smoothed velocity and
// moves, clamped to the level's bounds; keeps a followed entity in view;
// hands taps and rectangles to the selection side. It also computes the
// terrain window the camera sees (the four screen-corner rays cut with the
// ground) and publishes it to the level.
// Smoothing is per frame, not per unit of time: only the displacement is
// scaled by the application's frame time. It writes nothing to the match
// but through commands. Main thread.
class CPlayerController : public CGameObject, public IEventRecv {
public:
    enum E_STATE { ES_NORMAL = 0, ES_CAMERA_ACTION = 1 };
    enum { TERRAIN_WINDOW_MARGIN = 6 };

    // With isLocal, an event-bus subscriber (bus null: the program's);
    // index is not used.
    CPlayerController(bool isLocal, int index, EventManager* bus = nullptr);
    ~CPlayerController() override;

    // --- What the level hands it (none is owned).
    void SetCamera(CGameCamera* camera) { m_camera = camera; }
    CGameCamera* GetCamera() const { return m_camera; }
    void SetScriptedCameras(CScriptedCameraList* cameras) { m_scripted = cameras; }
    void SetSelection(IControllerSelection* selection) { m_selection = selection; }
    // Null: the program's sound manager.
    void SetSounds(IControllerSounds* sounds) { m_sounds = sounds; }
    // This frame's application frame time (ms), screen size and the
    // player's scroll speed.
    void SetApplicationFrameTime(float ms) { m_appFrameTime = ms; }
    void SetScreenSize(int width, int height) {
        m_screenWidth = width;
        m_screenHeight = height;
    }
    void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
    // The design settings "SCROLL_SPEED" and "SCROLL_DECEL" (the program's
    // by default).
    void SetScrollTuning(float speed, float decel) {
        m_scrollTuning = speed;
        m_scrollDecel = decel;
    }

    // --- Life cycle.
    void ResetObject() override;
    void Init() override;
    void SpawnPlayer();
    void Respawn();
    void PostLoadResolvePointers();
    bool Ended() const { return m_objectEnded; }
    bool GetObjectEnded() const { return m_objectEnded; }
    void SetObjectEnded(bool ended) { m_objectEnded = ended; }

    // --- The frame (dt: the level's frame time in ms, 0 while paused).
    void Update(float dt);
    void ComputeControlVelocity(float unused);
    void UpdateFollowWaypoint(unsigned int dt);
    void ComputeTerrainViewportDimensions();
    void UpdateTerrainLimitsInTiles(bool anyCornerMissed);
    void GetRayFromScreenCoordinates(const quarn::core::position2di& point, quarn::core::line3df& ray) const;

    void onEvent(const IEvent* event, const EventManager* manager) override;

    // --- Camera follow, camera actions, way-points.
    void StartFollowEntity(ManagedPtr<Entity> entity, bool forced);
    void StopFollowEntity();
    const ManagedPtr<Entity>& GetFollowEntity() const { return m_followEntity; }
    // Segment times are proportional to the squared lengths.
    void StartFollowWaypoint(const CWayPointObject* first, int durationMs);
    void CameraAction(CWayPointObject*, float, bool reverse, bool, bool);
    void CM_SendEvent(const char* name, void*);
    void SetState(int state);
    int GetState() const { return m_state; }
    void ResetControls();
    void ResetControl();
    void StartCinematic(const vector3df&, float);
    void EndCinematic();
    bool IsInCinematic() const { return m_inCinematic; }
    // mode 2 grows the rectangle from its top-left corner.
    void StartFakeRectSelection(quarn::core::vector2df a, quarn::core::vector2df b, int durationMs,
                                const char* hintSprite, int hintFrame, int mode);

    // --- Sounds. Labels are composed lower-case in a 40-character buffer;
    // one that does not fit is not played (logged). race: the local
    // player's race name from the game database.
    enum E_ERROR_SOUND { EES_NO_RESOURCES = 0, EES_NO_BUILD = 1, EES_COUNT };
    enum { ALERT_SOUND_COUNT = 11, SOUND_LABEL_SIZE = 40 };
    void PlayErrorSound(int error);
    void PlayAlertSound(int alertType);
    void PlayCustomCommandSound(const char* name, const vector3df& position);
    // kind: "Selection", "Command", "Spawn" or another command word; the
    // null handle takes the most important entity of the current selection.
    void PlayCommandSound(const char* kind, ManagedPtr<Entity> entity);
    void RegisterSoundsForLoading() {}

    bool IsCameraOnController() const { return m_cameraOnController; }
    void SetCameraOnController(bool on) { m_cameraOnController = on; }
    bool IsLocal() const { return m_isLocal; }
    // The object's forward axis (the rotation matrix's Y row).
    vector3df GetForwardAxis() const;
    vector3df GetRightAxis() const;

    // --- Read by the level, the heads-up display and tests.
    const vector3df& GetVelocity() const { return m_velocity; }
    float GetScrollInputX() const { return m_scrollVelocityX; }
    float GetScrollInputY() const { return m_scrollVelocityY; }
    bool IsTapPending() const { return m_tapPending; }
    bool IsDoubleTapPending() const { return m_doubleTapPending; }
    bool IsRectActive() const { return m_rectActive; }
    bool IsRectFinished() const { return m_rectFinished; }
    const quarn::core::rect<int>& GetSelectionRect() const { return m_selectionRect; }
    const quarn::core::position2di& GetLastTouch() const { return m_lastTouch; }
    bool MovedThisFrame() const { return m_movedThisFrame; }
    int GetWaypointDuration() const { return m_waypointDuration; }
    float GetSegmentDuration() const { return m_segmentDuration; }
    float GetChainLength() const { return m_chainLength; }
    const std::string& GetHintSprite() const { return m_hintSprite; }
    int GetFakeRectDuration() const { return m_fakeRectDuration; }
    // Corner points relative to the controller, the view's extents and the
    // visible tiles (min x, max x, min y, max y).
    const vector3df& GetCorner(int index) const { return m_corners[index]; }
    float GetViewTopWidth() const { return m_viewTopWidth; }
    float GetViewBottomWidth() const { return m_viewBottomWidth; }
    float GetViewDepth() const { return m_viewDepth; }
    const int* GetVisibleTiles() const { return m_visibleTiles; }
    int m_spawnPointId = -1;
    // The player settings' camera-follow switches (both on by default).
    bool m_followWithButton = true;
    bool m_noFollowCamera = true;

    // The save block (local flag, states, queued action, follow handle and
    // force, cinematic, the scripted rectangle when running, position, the
    // way-point walk when running, camera-on-controller). Reading refuses a
    // cut-short block with a log line (the stream is left in error).
    friend RTSStream& operator<<(RTSStream& out, const CPlayerController& controller);
    friend RTSStream& operator>>(RTSStream& in, CPlayerController& controller);

    // The extent of the previous target-area drag, shared by every
    // controller (reset when a drag is let go).
    static quarn::core::vector2d<quarn::s16> s_previousDragExtent;

private:
    enum { CORNER_TL = 0, CORNER_TR, CORNER_BL, CORNER_BR, CORNER_COUNT };

    void subscribe(bool attach);
    void runScriptedCameras(float dt, bool& ran);
    void endScriptedFlights();
    void updateFakeRect(float dt);
    void followControl();
    void resolveTaps();
    void selectRectangle();
    ManagedPtr<Entity> nearestSelected() const;
    // The corner ray cut with the ground; false when it misses.
    bool groundPoint(const quarn::core::line3df& ray, vector3df& point) const;
    EventManager* bus() const;
    IControllerSounds& sounds() const;
    // Composes the lower-cased label; false (logged) when it does not fit.
    bool composeLabel(const char* format, const char* a, const char* b);
    static const char* raceName();
    bool selectionNotEmpty() const;

    bool m_isLocal;
    EventManager* m_bus;
    CGameCamera* m_camera = nullptr;
    CScriptedCameraList* m_scripted = nullptr;
    IControllerSelection* m_selection = nullptr;
    IControllerSounds* m_sounds = nullptr;
    char m_soundName[SOUND_LABEL_SIZE] = {0};
    int m_state = ES_NORMAL;
    int m_prevState = ES_NORMAL;
    bool m_actionQueued = false;
    bool m_objectEnded = false;
    ManagedPtr<Entity> m_followEntity;
    bool m_followForced = false;
    bool m_inCinematic = false;
    bool m_cameraOnController = true;

    float m_scrollVelocityX = 0.f;
    float m_scrollVelocityY = 0.f;
    vector3df m_velocity;
    vector3df m_up;
    bool m_minimapJumpPending = false;
    quarn::core::vector2df m_minimapJump;
    vector3df m_target;
    bool m_movedThisFrame = false;
    bool m_tapPending = false;
    bool m_doubleTapPending = false;
    quarn::core::position2di m_lastTouch;
    bool m_rectActive = false;
    bool m_rectFinished = false;
    quarn::core::rect<int> m_selectionRect;

    int m_fakeRectDuration = -1;
    int m_fakeRectRemaining = 0;
    quarn::core::vector2df m_fakeRectMin;
    quarn::core::vector2df m_fakeRectMax;
    std::string m_hintSprite;
    int m_hintFrame = 0;
    int m_fakeRectMode = 0;

    int m_waypointDuration = 0;
    const CWayPointObject* m_waypoint = nullptr;
    vector3df m_waypointStart;
    float m_segmentDuration = 0.f;
    float m_segmentRemaining = 0.f;
    float m_chainLength = 0.f;

    vector3df m_corners[CORNER_COUNT];
    float m_viewTopWidth = 0.f;
    float m_viewBottomWidth = 0.f;
    float m_viewDepth = 0.f;
    int m_cornerTiles[CORNER_COUNT][2] = {};
    int m_visibleTiles[4] = {0, 0, 0, 0};

    float m_appFrameTime = 0.f;
    int m_screenWidth = 1024;
    int m_screenHeight = 600;
    float m_scrollSpeed = 1.f;
    float m_scrollTuning;
    float m_scrollDecel;
    bool m_tapsReported = false;
    // The followed entity's id read from a saved game, until the pointers
    // are resolved.
    int m_pendingFollowId = -1;
};
