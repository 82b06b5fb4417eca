#pragma once

#include "Gameplay/Core/Components/CGameObject.h"

namespace quarn {
namespace scene {
class ICameraSceneNode;
}
} // namespace quarn

class CPlayerController;
class EventManager;
class RTSStream;

// The one camera of a running level: above and behind the local player
// controller at a height, pitch and field of view blended between the
// normal and the zoomed setting by m_zoom, pushed up by the ground under it
// (eased one tenth per frame), turned smoothly towards its target point.
// It places the audio listener and raises the camera-moved event when its
// position changed. A scripted way-point camera moves and aims it through
// the controller; in animation-driven mode (the ending level) every
// position, rotation, target and field-of-view request is ignored and the
// object's animation moves it.
//
// The view is the camera node's: its position is the camera's, its target
// the position plus the rotation's forward axis (+Y turned), its up vector
// the world's z. Angles in degrees unless named radians; times in ms.
// Main thread.
class CGameCamera : public CGameObject {
public:
    // How the view last moved (written by the controller and the level).
    enum E_MOVEMENT { EM_STILL = 0, EM_SCROLLED = 1, EM_FOLLOWING = 2, EM_MINIMAP = 3, EM_ALERT_JUMP = 4 };

    static const float FOV;
    static const float ZNEAR;
    static const float ZFAR;

    // The "Camera" design settings the camera reads; FromDesign takes the
    // program's (the constructed values without one), the fixed-function
    // pair of heights on such a driver.
    struct SSettings {
        float pitch = 330.f;
        float pitchZoom = 310.f;
        float yaw = 0.f;
        float height = 6105.f;
        float heightZoom = 3520.f;
        float fov = 40.f;
        float fovZoom = 40.f;
        float defaultZoom = 0.33f;
        static SSettings FromDesign(bool openGL11);
    };

    CGameCamera();
    ~CGameCamera() override;

    // Keeps the camera node (a reference is taken; null: the camera places
    // nothing on screen), resets the camera and plays the "idle" clip.
    void InitCamera(bool animationDriven, quarn::scene::ICameraSceneNode* cameraNode);
    quarn::scene::ICameraSceneNode* GetCameraNode() const { return m_cameraNode; }
    void SetSettings(const SSettings& settings) { m_settings = settings; }
    const SSettings& GetSettings() const { return m_settings; }
    // Where the camera-moved events go; null: the program's bus.
    void SetEventBus(EventManager* bus) { m_bus = bus; }
    // The application's frame time of this frame (the turn is timed by it).
    void SetApplicationFrameTime(float ms) { m_appFrameTime = ms; }

    void resetCamera();
    void ActivateFromCurrentCamera();
    // The controller the camera is placed from (null: it stays where it is);
    // the first float and the vector are not used.
    void setTarget(CPlayerController* controller, float, float value, const vector3df&);
    CPlayerController* GetController() const { return m_controller; }
    // Turns over turnMs towards the object's position, tracked live (null:
    // keeps looking where it looks and forgets the target).
    void setCameraTarget(CGameObject* object, int turnMs);
    void setCameraTarget(const vector3df& point, int turnMs);
    // turnMs -1 means 2000.
    void SetDirectionToReach(const vector3df& from, const vector3df& to, float turnMs);
    void updateCameraTarget();
    // Null when the camera has no target point.
    const vector3df* GetTargetPoint() const { return m_targetPoint; }

    // The frame step (dt: the level's frame time, 0 while paused).
    void update(float dt);

    void SetPosition(const vector3df& position) override;
    const vector3df& GetPosition() const;
    void SetRotation(const quaternion& rotation);
    const quaternion& GetRotation() const { return m_rotation; }

    // False, logged, for a negative value; true (nothing changed) when
    // animation-driven.
    bool SetFov(int degrees);
    // Returns the blend of the two heights by the zoom.
    float GetCameraHeight(float& zoomedHeight, float& normalHeight) const;
    // The highest of the four corner heights of the tile under the point;
    // the point's own z without a terrain.
    float ComputeCameraHeight(vector3df point, vector3df unused) const;
    void UpdateListenerPosition(bool fromOwnNode);
    // "moveEnd" and "followended" end a camera action.
    void CM_SendEvent(const char* name, void* data);

    int GetCameraAnimation(const char* name) const;
    void PlayCameraAnimation(int id, bool loop);
    bool IsCurrentAnimFinished() const;
    bool IsCurrentAnimationLooping() const;
    void SwitchAnim() {}
    bool IsRotatating() const { return m_turnRemaining > 0.f; }

    int m_movementMode = EM_STILL;
    float m_zoom;
    // Set by the controller's camera action, cleared by CM_SendEvent.
    bool m_reverseAction = false;

    float GetFollowValue() const { return m_followValue; }
    const vector3df& GetLookDir() const { return m_lookDir; }
    const quaternion& GetFromRotation() const { return m_fromRotation; }
    const quaternion& GetToRotation() const { return m_toRotation; }
    float GetTurnRemaining() const { return m_turnRemaining; }
    float GetTurnDuration() const { return m_turnDuration; }
    const vector3df& GetFarTopEdge() const { return m_farTopEdge; }
    bool IsAnimationDriven() const { return m_animationDriven; }

    // The save block: follow value, look direction, both rotations, the
    // turn's remaining and total time, zoom, far-top edge, then position,
    // rotation and scale, applied through their setters.
    friend RTSStream& operator<<(RTSStream& out, const CGameCamera& camera);
    friend RTSStream& operator>>(RTSStream& in, CGameCamera& camera);

    // The shortest turn from +Y to the direction (the identity for none).
    static quaternion LookRotation(const vector3df& direction);

private:
    void startTurn(const vector3df& target, int turnMs);
    bool placesCamera() const;
    // The camera node's position, target and up from the camera's.
    void applyView();
    static vector3df farTopEdge(const quarn::scene::ICameraSceneNode* node);
    void raiseMoved();

    quarn::scene::ICameraSceneNode* m_cameraNode = nullptr;
    CPlayerController* m_controller = nullptr;
    float m_followValue = 0.f;
    vector3df m_lookDir;
    quaternion m_fromRotation;
    quaternion m_toRotation;
    float m_turnRemaining = 0.f;
    float m_turnDuration = 0.f;
    bool m_animationDriven = false;
    vector3df m_farTopEdge;
    vector3df m_ownTarget;
    const vector3df* m_targetPoint = nullptr;

    vector3df m_cameraPosition;
    quaternion m_rotation;
    SSettings m_settings;
    EventManager* m_bus = nullptr;
    float m_appFrameTime = 0.f;
    // SetFov was called since the last update.
    bool m_fovRequested = false;
};
