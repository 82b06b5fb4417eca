/*
 * Flies a scripted camera along linked way-points, and saves and restores the flight.
 * StartCRFollowWaypoint sets up a window of four control points, m_p0 to m_p3; update counts the
 * segment time down, interpolates between m_p1 and m_p2, and shifts the window when the time runs
 * out. m_total is not counted down: it stays above 0 as the running mark until update finds no
 * way-point left. Way-points are looked up by id in CLevel::m_instance, so the level must be in
 * place before a flight starts or is read back.
 */
#include "Interface/Camera/CCustomGameCamera.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Level/CCameraWayPointObject.h"
#include "Gameplay/Core/Level/CLevel.h"

#include <cstdlib>

using quarn::core::vector3df;

namespace {
namespace customCamera {

// The decimal number at the start of a way-point's text; 0 for none.
int textNumber(const std::string& text) { return std::atoi(text.c_str()); }

} // namespace customCamera
} // namespace

CCustomGameCamera::CCustomGameCamera() {}

CCustomGameCamera::CCustomGameCamera(int id, CCameraWayPointObject* start, bool moveController, CGameObject* controller)
    : m_start(start), m_id(id), m_moveController(moveController), m_controller(controller) {
    // The number comes from the start of the text: "12 gate" gives 12, while text without a
    // leading number gives 0 and names no object.
    const int objectId = start ? customCamera::textNumber(start->m_name) : 0;
    if (objectId > 0) {
        m_lookAtObject = CLevel::m_instance ? CLevel::m_instance->FindGlobalObject(objectId) : nullptr;
        // This changes the level's own way-point, not a copy. With its target removed, the test
        // below fails and the object takes precedence over a look-at point.
        start->m_target = -1;
        m_lookAtObjectFlag = true;
        m_retarget = true;
    }
    if (start && start->m_target != -1) {
        m_lookAtPointFlag = true;
        m_retarget = true;
    }
    // This comes last because it works out m_retarget again from the start's target and
    // m_lookAtObject, which must both be settled by then.
    StartCRFollowWaypoint(start, moveController);
}

CCameraWayPointObject* CCustomGameCamera::wayPoint(int id) {
    // Id 0 stands for no way-point, in the chain links as well as in the save block.
    if (id == 0 || !CLevel::m_instance)
        return nullptr;
    return CLevel::m_instance->GetCameraWayPoint(id);
}

CCameraWayPointObject* CCustomGameCamera::next(const CCameraWayPointObject* point) {
    return point ? wayPoint(point->m_next) : nullptr;
}

vector3df CCustomGameCamera::positionOf(const CCameraWayPointObject* point) {
    return point ? vector3df(point->m_position[0], point->m_position[1], point->m_position[2]) : vector3df();
}

const CCameraWayPointObject* CCustomGameCamera::lookAtOf(const CCameraWayPointObject* point) {
    // -1 means no look-at point; a target of 0 passes this test but still ends as null in
    // wayPoint.
    if (!point || point->m_target == -1)
        return nullptr;
    return wayPoint(point->m_target);
}

// A flight that moves the controller leaves m_position alone, and without a controller the new
// position is dropped.
void CCustomGameCamera::moveTo(const vector3df& position) {
    if (!m_moveController) {
        m_position = position;
        return;
    }
    if (m_controller)
        m_controller->SetPosition(position);
}

void CCustomGameCamera::StartCRFollowWaypoint(const CCameraWayPointObject* start, bool moveController) {
    m_moveController = moveController;
    // Nothing comes before the start, so it is doubled as the outer control point. The end is
    // doubled the same way: a chain of A and B gives the window A, A, B, B.
    m_p0 = m_p1 = const_cast<CCameraWayPointObject*>(start);
    m_p2 = next(start);
    m_p3 = m_p2 ? next(m_p2) : nullptr;
    if (m_p2 && !m_p3)
        m_p3 = m_p2;
    // A chain that comes back on itself is summed once around.
    m_total = 0;
    int steps = 0;
    const int limit = CLevel::m_instance ? int(CLevel::m_instance->GetMarkers().GetCameraWayPoints().size()) : 0;
    // The bound makes the walk end on a ring: with 3 way-points in the level, at most 4 durations
    // are added. update only needs to know whether the sum is above 0.
    for (const CCameraWayPointObject* p = start; p && steps <= limit; p = next(p), ++steps)
        m_total += p->m_duration;
    m_segmentDuration = m_segmentRemaining = start ? float(start->m_duration) : 0.f;
    if (!start)
        return;
    if (m_moveController) {
        moveTo(positionOf(start));
    } else {
        m_position = positionOf(start);
        // A camera value of 0 sets no field of view, so the earlier one stays.
        if (start->m_cameraValue != 0)
            m_fov = start->m_cameraValue;
    }
    if (start->m_target == -1) {
        m_retarget = m_lookAtObject != nullptr;
        return;
    }
    m_retarget = true;
    if (const CCameraWayPointObject* look = lookAtOf(start))
        m_target = positionOf(look);
}

// The weights add up to 1. At t = 0 only p1 counts and at t = 1 only p2, so the curve passes
// through both; at t = 0.5 the inner points weigh 0.5625 each and the outer ones -0.0625 each. The
// points are passed by value, so out may be one of the caller's inputs.
void CCustomGameCamera::interpolatedPositionsCatmullRom(vector3df p0, vector3df p1, vector3df p2, vector3df p3,
                                                        vector3df* out, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float w1 = 1.f - 2.5f * t2 + 1.5f * t3;
    const float w0 = -0.5f * t + t2 - 0.5f * t3;
    const float w2 = float(0.5 * double(t) + 2.0 * double(t2) - 1.5 * double(t3));
    const float w3 = -0.5f * t2 + 0.5f * t3;
    *out = p1 * w1 + p0 * w0 + p2 * w2 + p3 * w3;
}

void CCustomGameCamera::update(float dt) {
    if (m_total <= 0)
        return;
    m_segmentRemaining -= dt;
    if (m_segmentRemaining > 0.f && m_p2) {
        // With a duration of 1000 and 250 remaining, t is 0.75.
        const float t = 1.f - m_segmentRemaining / m_segmentDuration;
        vector3df p;
        interpolatedPositionsCatmullRom(positionOf(m_p0), positionOf(m_p1), positionOf(m_p2), positionOf(m_p3), &p, t);
        const int a = m_p1->m_cameraValue;
        const int b = m_p2->m_cameraValue;
        if (a != 0 || b != 0) {
            // Going from 60 to 40 at t = 0.25 gives 55; the fraction is cut off.
            const int f = int(float(a) + float(b - a) * t);
            if (f != 0)
                m_fov = f;
        }
        moveTo(p);
        if (m_p1->m_target != -1)
            SetCameraTargetPosition(t);
        return;
    }
    // Time is left but there is no next way-point: the flight stands at the last one until its
    // duration is spent.
    if (m_segmentRemaining > 0.f)
        return;
    // This call only shifts the window; the position is computed again in the next one. Way-points
    // with duration 0 are therefore passed at one per call.
    m_p0 = m_p1;
    m_p1 = m_p2;
    if (!m_p1) {
        m_total = 0;
        return;
    }
    m_segmentDuration = m_segmentRemaining = float(m_p1->m_duration);
    m_p2 = next(m_p1);
    // At the last way-point the target and m_retarget keep their values from the leg before.
    if (!m_p2)
        return;
    // If m_p2 ends the chain, m_p3 keeps its old value, which is that same way-point: A, B, C, D
    // becomes B, C, D, D.
    if (m_p2->m_next != 0)
        m_p3 = next(m_p2);
    if (!m_p3)
        m_p3 = m_p2;
    if (m_p1->m_target == -1) {
        m_retarget = m_lookAtObject != nullptr;
        return;
    }
    m_retarget = true;
    if (const CCameraWayPointObject* look = lookAtOf(m_p1))
        m_target = positionOf(look);
}

// Look-at points missing beside the current one are filled in so the spline always has four: a
// missing q0 repeats q1, and a missing q2 takes the one after it or else q1, which holds the aim.
// Without a look-at point on m_p1 the target stays as it was.
void CCustomGameCamera::SetCameraTargetPosition(float t) {
    const CCameraWayPointObject* l0 = lookAtOf(m_p0);
    const CCameraWayPointObject* l1 = lookAtOf(m_p1);
    const CCameraWayPointObject* l2 = lookAtOf(m_p2);
    const CCameraWayPointObject* l3 = lookAtOf(m_p3);
    if (!l1)
        return;
    const vector3df q1 = positionOf(l1);
    const vector3df q0 = l0 ? positionOf(l0) : q1;
    const vector3df q2 = l2 ? positionOf(l2) : (l3 ? positionOf(l3) : q1);
    const vector3df q3 = l3 ? positionOf(l3) : q2;
    vector3df r;
    interpolatedPositionsCatmullRom(q0, q1, q2, q3, &r, t);
    if (r.X != 0.f && r.Y != 0.f && r.Z != 0.f)
        m_target = r;
}

namespace {
namespace customCamera {

void writeWayPoint(RTSStream& out, const CCameraWayPointObject* point) { out << quarn::s32(point ? point->m_id : 0); }

} // namespace customCamera
} // namespace

// The order and widths must match operator>>. The controller and m_lookAtObjectFlag are not
// written: Read is given the first, and the second follows from the object found on reading.
RTSStream& operator<<(RTSStream& out, const CCustomGameCamera& camera) {
    out << quarn::s32(camera.m_id) << quarn::u8(camera.m_retarget) << camera.m_target
        << quarn::s32(camera.m_lookAtObject ? camera.m_lookAtObject->GetID() : -1);
    customCamera::writeWayPoint(out, camera.m_start);
    out << camera.m_reserved << quarn::u8(camera.m_lookAtPointFlag);
    customCamera::writeWayPoint(out, camera.m_p0);
    customCamera::writeWayPoint(out, camera.m_p1);
    customCamera::writeWayPoint(out, camera.m_p2);
    customCamera::writeWayPoint(out, camera.m_p3);
    return out << camera.m_segmentDuration << camera.m_segmentRemaining << camera.m_reservedTime
               << quarn::u8(camera.m_moveController) << quarn::s32(camera.m_total) << camera.m_position
               << quarn::s32(camera.m_fov);
}

RTSStream& operator>>(RTSStream& in, CCustomGameCamera& camera) {
    quarn::s32 id = 0, objectId = -1, start = 0, p[4] = {0, 0, 0, 0}, total = 0, fov = 0;
    quarn::u8 retarget = 0, reserved = 0, lookAtPoint = 0, moveController = 0;
    vector3df target, position;
    float segmentDuration = 0.f, segmentRemaining = 0.f, reservedTime = 0.f;
    in >> id >> retarget >> target >> objectId >> start >> reserved >> lookAtPoint >> p[0] >> p[1] >> p[2] >> p[3] >>
        segmentDuration >> segmentRemaining >> reservedTime >> moveController >> total >> position >> fov;
    // One check covers the whole block, because up to here only locals have been filled.
    if (in.HasError()) {
        CGameLog::error("saved game refused: a scripted camera's block is cut short");
        return in;
    }
    camera.m_id = id;
    camera.m_retarget = retarget != 0;
    camera.m_target = target;
    // The object is found again by id, so the level's objects must exist by now; an unknown id
    // leaves the camera without one.
    camera.m_lookAtObject =
        objectId != -1 && CLevel::m_instance ? CLevel::m_instance->FindGlobalObject(objectId) : nullptr;
    camera.m_lookAtObjectFlag = camera.m_lookAtObject != nullptr;
    camera.m_start = CCustomGameCamera::wayPoint(start);
    camera.m_reserved = reserved;
    camera.m_lookAtPointFlag = lookAtPoint != 0;
    camera.m_p0 = CCustomGameCamera::wayPoint(p[0]);
    camera.m_p1 = CCustomGameCamera::wayPoint(p[1]);
    camera.m_p2 = CCustomGameCamera::wayPoint(p[2]);
    camera.m_p3 = CCustomGameCamera::wayPoint(p[3]);
    camera.m_segmentDuration = segmentDuration;
    camera.m_segmentRemaining = segmentRemaining;
    camera.m_reservedTime = reservedTime;
    camera.m_moveController = moveController != 0;
    camera.m_total = total;
    camera.m_position = position;
    camera.m_fov = fov;
    // A running segment needs its start way-point: without it the flight
    // cannot go on.
    if (camera.m_total > 0 && !camera.m_p1) {
        CGameLog::warning("A scripted camera's way-point %d is missing from the level; the flight ends", p[1]);
        // A missing m_p2 needs no such step, since update then waits out the segment and ends the
        // flight by itself.
        camera.m_total = 0;
    }
    return in;
}

// The caller owns the returned camera. Reading does not move the controller; that happens in the
// next update that computes a position.
CCustomGameCamera* CCustomGameCamera::Read(RTSStream& in, CGameObject* controller) {
    CCustomGameCamera* camera = new CCustomGameCamera();
    camera->m_controller = controller;
    in >> *camera;
    if (!in.HasError())
        return camera;
    delete camera;
    return nullptr;
}
