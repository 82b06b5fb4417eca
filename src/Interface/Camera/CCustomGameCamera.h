#pragma once

#include "quarn/core/vector3d.h"

class CCameraWayPointObject;
class CGameObject;
class CLevel;
class RTSStream;

// A scripted flight along a chain of camera way-points of the current
// level (CLevel::m_instance): a uniform Catmull-Rom spline through their
// positions, each segment lasting its start way-point's duration, the
// field of view blended between way-points, aimed at the way-points'
// look-at points (on the same spline) or at the object a way-point's text
// names. It moves the controller object it is given, or computes a camera
// position of its own that the local controller hands to the game camera.
// Running while m_total > 0; the last way-point's duration is spent
// standing at the end. Time left over at a segment's end is dropped.
// Main thread.
class CCustomGameCamera {
public:
    typedef quarn::core::vector3df vector3df;

    // controller: the object a flight that moves the controller moves (not
    // owned; null moves nothing).
    CCustomGameCamera(int id, CCameraWayPointObject* start, bool moveController, CGameObject* controller = nullptr);
    virtual ~CCustomGameCamera() {}

    void StartCRFollowWaypoint(const CCameraWayPointObject* start, bool moveController);
    // dt in ms (the level's frame time).
    void update(float dt);
    void SetCameraTargetPosition(float t);

    static void interpolatedPositionsCatmullRom(vector3df p0, vector3df p1, vector3df p2, vector3df p3, vector3df* out,
                                                float t);

    bool IsRunning() const { return m_total > 0; }
    int GetId() const { return m_id; }
    int GetTotal() const { return m_total; }
    const vector3df& GetPosition() const { return m_position; }
    const vector3df& GetTarget() const { return m_target; }
    int GetFov() const { return m_fov; }
    bool GetRetarget() const { return m_retarget; }
    bool LooksAtPoint() const { return m_lookAtPointFlag; }
    bool LooksAtObject() const { return m_lookAtObjectFlag; }
    CGameObject* GetLookAtObject() const { return m_lookAtObject; }
    bool MovesController() const { return m_moveController; }
    float GetSegmentRemaining() const { return m_segmentRemaining; }
    float GetSegmentDuration() const { return m_segmentDuration; }
    const CCameraWayPointObject* GetSegmentStart() const { return m_p1; }
    void SetController(CGameObject* controller) { m_controller = controller; }

    // The save block (id, retarget, target, look-at object id, the start
    // and the four control way-points by id, segment times, move flag,
    // total, position, field of view). A camera read back with a look-at
    // object looks at it again. Reading leaves the stream in error, and the
    // camera unchanged, when the block is cut short.
    friend RTSStream& operator<<(RTSStream& out, const CCustomGameCamera& camera);
    friend RTSStream& operator>>(RTSStream& in, CCustomGameCamera& camera);
    // A new camera with cleared fields, read from the stream; null when
    // the block is cut short.
    static CCustomGameCamera* Read(RTSStream& in, CGameObject* controller);

private:
    CCustomGameCamera();
    static CCameraWayPointObject* wayPoint(int id);
    static CCameraWayPointObject* next(const CCameraWayPointObject* point);
    static vector3df positionOf(const CCameraWayPointObject* point);
    // The look-at way-point of a way-point, null when none.
    static const CCameraWayPointObject* lookAtOf(const CCameraWayPointObject* point);
    void moveTo(const vector3df& position);

    CCameraWayPointObject* m_start = nullptr;
    int m_id = 0;
    quarn::u8 m_reserved = 0;
    CCameraWayPointObject* m_p0 = nullptr;
    CCameraWayPointObject* m_p1 = nullptr;
    CCameraWayPointObject* m_p2 = nullptr;
    CCameraWayPointObject* m_p3 = nullptr;
    float m_segmentDuration = 0.f;
    float m_segmentRemaining = 0.f;
    float m_reservedTime = 0.f;
    vector3df m_target;
    CGameObject* m_lookAtObject = nullptr;
    bool m_retarget = false;
    int m_total = 0;
    bool m_moveController = false;
    vector3df m_position;
    int m_fov = 0;
    bool m_lookAtObjectFlag = false;
    bool m_lookAtPointFlag = false;
    CGameObject* m_controller = nullptr;
};
