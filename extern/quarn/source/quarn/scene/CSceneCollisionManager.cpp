// The scene's geometric queries.
//
// Collide-and-slide works in ellipsoid space: every world vector is divided
// by the ellipsoid's radii, which turns the ellipsoid into a unit sphere, and
// the selector hands its triangles over already scaled that way. A pass
// moves the sphere until the first contact (stopping slidingSpeed short of
// it), projects what is left of the move onto the plane tangent at the
// contact, and goes on with that remainder, for at most MaxSlideSteps steps.
// The first pass moves by the caller's move; a second pass moves by gravity
// and reports falling when it touched nothing. The box the selector is asked
// for is computed once per pass in world units.
//
// The triangle buffer is shared by all queries, so the manager serves one
// caller at a time (the main thread).
#include "quarn/scene/CSceneCollisionManager.h"

#include "quarn/core/plane3d.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/scene/ITriangleSelector.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cfloat>
#include <cmath>

namespace quarn {
namespace scene {

namespace {

// Below this |n . v| a move runs parallel to a plane.
const f32 ParallelEpsilon = 0.000001f;

// The lowest root of a x^2 + b x + c strictly between 0 and maxR.
bool getLowestRoot(f32 a, f32 b, f32 c, f32 maxR, f32& root) {
    const f32 determinant = b * b - 4.0f * a * c;
    if (determinant < 0.0f)
        return false;
    const f32 sqrtD = std::sqrt(determinant);
    f32 r1 = (-b - sqrtD) / (2 * a);
    f32 r2 = (-b + sqrtD) / (2 * a);
    // A negative a, as the edge test passes in, makes the first formula give the larger root, so
    // the order has to be restored before the lowest is picked.
    if (r1 > r2) {
        const f32 swap = r2;
        r2 = r1;
        r1 = swap;
    }
    if (r1 > 0 && r1 < maxR) {
        root = r1;
        return true;
    }
    if (r2 > 0 && r2 < maxR) {
        root = r2;
        return true;
    }
    return false;
}

// The plane-point test of the swept sphere: inside the triangle when z is
// negative and x and y are not (sign bits, so -0 counts as negative).
bool isPointInsideTriangle(const core::vector3df& point, const core::vector3df& a, const core::vector3df& b,
                           const core::vector3df& c) {
    const core::vector3df e10 = b - a;
    const core::vector3df e20 = c - a;
    const f32 aa = e10.dotProduct(e10);
    const f32 bb = e10.dotProduct(e20);
    const f32 cc = e20.dotProduct(e20);
    const f32 acbb = aa * cc - bb * bb;
    const core::vector3df vp = point - a;
    const f32 d = vp.dotProduct(e10);
    const f32 e = vp.dotProduct(e20);
    const f32 x = d * cc - e * bb;
    const f32 y = e * aa - d * bb;
    const f32 z = x + y - acbb;
    return std::signbit(z) && !std::signbit(x) && !std::signbit(y);
}

// The viewport of the driver's current render target; false without one.
bool currentViewport(video::IVideoDriver* driver, core::rect<s32>& viewport) {
    const video::IRenderTarget* target = driver ? driver->getCurrentRenderTarget() : 0;
    if (!target)
        return false;
    viewport = target->getViewport();
    return true;
}

} // namespace

// Takes a reference on the driver but none on the scene manager, which therefore has to outlive
// this object.
CSceneCollisionManager::CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : m_sceneManager(manager), m_driver(driver) {
    if (m_driver)
        m_driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager() {
    if (m_driver)
        m_driver->drop();
}

// Sizes the shared buffer for all the triangles the selector holds, since the number that will
// match box is not known beforehand. Callers may read entries below the returned count and no
// further. The next call overwrites the buffer, so a triangle that must outlast it has to be
// copied out.
s32 CSceneCollisionManager::fetchTriangles(ITriangleSelector* selector, const core::aabbox3df& box,
                                           const core::matrix4* transform) {
    const s32 capacity = selector->getTriangleCount();
    if (capacity <= 0)
        return 0;
    m_triangles.resize((size_t)capacity);
    s32 count = 0;
    selector->getTriangles(m_triangles.data(), capacity, count, box, transform);
    // A selector that reports more than it was given room for is clamped.
    if (count < 0)
        return 0;
    return count < capacity ? count : capacity;
}

// ---------------------------------------------------------------- segment hits

bool CSceneCollisionManager::getCollisionPoint(const core::line3df& ray, ITriangleSelector* selector,
                                               core::vector3df& outCollisionPoint, core::triangle3df& outTriangle) {
    if (!selector)
        return false;
    core::aabbox3df box(ray.start);
    box.addInternalPoint(ray.end);
    const s32 count = fetchTriangles(selector, box, 0);

    core::vector3df direction = ray.getVector();
    direction.normalize();
    const f32 lengthSQ = ray.getLengthSQ();
    f32 nearest = FLT_MAX;
    bool found = false;
    for (s32 i = 0; i < count; ++i) {
        const core::triangle3df& t = m_triangles[(size_t)i];
        const core::vector3df& A = t.pointA;
        const core::vector3df& B = t.pointB;
        const core::vector3df& C = t.pointC;
        // Cheap rejection: wholly to one side of the ray's box. (How far a
        // triangle's corners lie says nothing of how near its plane is hit:
        // a large triangle across the ray has far corners and a near hit.)
        if ((A.X < box.MinEdge.X && B.X < box.MinEdge.X && C.X < box.MinEdge.X) ||
            (A.Y < box.MinEdge.Y && B.Y < box.MinEdge.Y && C.Y < box.MinEdge.Y) ||
            (A.Z < box.MinEdge.Z && B.Z < box.MinEdge.Z && C.Z < box.MinEdge.Z) ||
            (A.X > box.MaxEdge.X && B.X > box.MaxEdge.X && C.X > box.MaxEdge.X) ||
            (A.Y > box.MaxEdge.Y && B.Y > box.MaxEdge.Y && C.Y > box.MaxEdge.Y) ||
            (A.Z > box.MaxEdge.Z && B.Z > box.MaxEdge.Z && C.Z > box.MaxEdge.Z))
            continue;

        core::vector3df normal = (C - A).crossProduct(B - A);
        normal.normalize();
        const f32 nDotDir = normal.dotProduct(direction);
        // Skips planes the ray runs along, and keeps the division below away from zero.
        if (std::fabs(nDotDir) <= ParallelEpsilon)
            continue;
        // Signed distance along the unit direction to the plane. From a start at z = 0 heading
        // along +z towards a plane at z = 5, a normal of (0,0,1) gives -(0 - 5) / 1 = 5, and the
        // opposite normal gives the same.
        const f32 distance = -(normal.dotProduct(ray.start) - normal.dotProduct(A)) / nDotDir;
        const core::vector3df point = ray.start + direction * distance;
        // The point is inside when, for each edge, it lies on the same side as the corner opposite
        // that edge.
        if (!t.isOnSameSide(point, A, B, C) || !t.isOnSameSide(point, B, A, C) || !t.isOnSameSide(point, C, A, B))
            continue;
        const f32 fromStart = point.getDistanceFromSQ(ray.start);
        // Requiring both distances to be under the full length keeps the point between the two
        // ends. On a segment of length 10, a plane met 3 units behind the start is 13 from the
        // end, and 169 is not below 100. A hit exactly on either end is rejected too.
        if (fromStart < lengthSQ && point.getDistanceFromSQ(ray.end) < lengthSQ && fromStart < nearest) {
            nearest = fromStart;
            outCollisionPoint = point;
            outTriangle = t;
            found = true;
        }
    }
    return found;
}

// ----------------------------------------------------------- collide and slide

core::vector3df CSceneCollisionManager::getCollisionResultPosition(
    ITriangleSelector* selector, const core::vector3df& position, const core::vector3df& radius,
    const core::vector3df& move, core::triangle3df& outTriangle, bool& outFalling, f32 slidingSpeed,
    const core::vector3df& gravity) {
    return collideEllipsoidWithWorld(selector, position, radius, move, slidingSpeed, gravity, outTriangle,
                                     outFalling);
}

// Runs the move pass and then the gravity pass in ellipsoid space and scales the result back to
// world units. A null selector or a zero radius component, which could not be divided by, returns
// position unchanged and leaves outTriangle and outFalling unwritten.
core::vector3df CSceneCollisionManager::collideEllipsoidWithWorld(ITriangleSelector* selector,
                                                                  const core::vector3df& position,
                                                                  const core::vector3df& radius,
                                                                  const core::vector3df& velocity, f32 slidingSpeed,
                                                                  const core::vector3df& gravity,
                                                                  core::triangle3df& outTriangle, bool& outFalling) {
    if (!selector || radius.X == 0 || radius.Y == 0 || radius.Z == 0)
        return position;

    SCollisionData data;
    data.radius = radius;
    data.worldVelocity = velocity;
    data.worldPosition = position;
    data.nearestDistance = FLT_MAX;
    data.slidingSpeed = slidingSpeed;
    data.selector = selector;

    // With radius (10,20,10), a position of (0,20,0) becomes (0,1,0) here. The world values in
    // data stay unscaled, because the selector's box is built from them.
    core::vector3df result = collideWithWorld(0, data, position / radius, velocity / radius);
    outFalling = false;

    if (gravity != core::vector3df(0, 0, 0)) {
        // The gravity pass starts where the move ended, so the world position and velocity have to
        // be refreshed or its box would still cover the first move. The hit count restarts so that
        // falling depends on gravity's contacts alone.
        data.worldPosition = result * radius;
        data.worldVelocity = gravity;
        data.triangleHits = 0;
        result = collideWithWorld(0, data, result, gravity / radius);
        outFalling = data.triangleHits == 0;
    }

    // After a gravity pass the count covers that pass only, so the triangle reported is then the
    // one that stopped the fall. Its corners come back from ellipsoid space by multiplying with
    // the radii.
    if (data.triangleHits) {
        outTriangle = data.intersectionTriangle;
        outTriangle.pointA *= radius;
        outTriangle.pointB *= radius;
        outTriangle.pointC *= radius;
    }
    return result * radius;
}

// One step of a pass: moves the unit sphere to its first contact and recurses with the part of the
// move that can still slide. data is shared by the steps, so the per-step fields are reset on
// entry, while triangleHits is left to add up over the pass.
core::vector3df CSceneCollisionManager::collideWithWorld(s32 depth, SCollisionData& data,
                                                         const core::vector3df& position,
                                                         const core::vector3df& velocity) {
    // Out of steps: the sphere stays where it got to and the rest of the move is dropped.
    if (depth >= MaxSlideSteps)
        return position;
    // Compared with distances in ellipsoid space, so this gap is measured in sphere radii and not
    // in world units.
    const f32 veryCloseDistance = data.slidingSpeed;

    data.velocity = velocity;
    data.normalizedVelocity = velocity;
    data.normalizedVelocity.normalize();
    data.basePoint = position;
    data.foundCollision = false;
    data.nearestDistance = FLT_MAX;

    // Spans the start and end of the pass's move, widened by the radii so that it holds the whole
    // swept ellipsoid: a move from X = 0 to 5 with radius 1 asks for -1 to 6. worldPosition and
    // worldVelocity do not change while sliding, so the later steps of a pass ask for the same
    // box.
    core::aabbox3df box(data.worldPosition);
    box.addInternalPoint(data.worldPosition + data.worldVelocity);
    box.MinEdge -= data.radius;
    box.MaxEdge += data.radius;
    core::matrix4 scale;
    // Divides the triangles' coordinates by the radii, the same scaling already applied to
    // position and velocity. The caller has ruled out zero radii.
    scale.setScale(core::vector3df(1.0f / data.radius.X, 1.0f / data.radius.Y, 1.0f / data.radius.Z));
    const s32 count = fetchTriangles(data.selector, box, &scale);
    for (s32 i = 0; i < count; ++i)
        testTriangleIntersection(data, m_triangles[(size_t)i]);

    if (!data.foundCollision)
        return position + velocity;

    const core::vector3df destination = position + velocity;
    core::vector3df newBasePoint = position;
    // A contact nearer than the gap leaves the sphere where it is and only redirects the move.
    // Otherwise a contact at distance 0.5 with a gap of 0.005 moves it by 0.495.
    if (data.nearestDistance >= veryCloseDistance) {
        // Stop short of the contact by the very-close distance.
        core::vector3df v = velocity;
        v.setLength(data.nearestDistance - veryCloseDistance);
        newBasePoint = data.basePoint + v;
        v.normalize();
        // The contact point is pulled back by the same amount as the sphere, which keeps it on the
        // sphere's surface and the plane built from it tangent.
        data.intersectionPoint -= v * veryCloseDistance;
    }

    const core::vector3df slidePlaneOrigin = data.intersectionPoint;
    // The normal runs from the contact to the sphere's centre and is not taken from the triangle,
    // so a hit on an edge or a corner lets the sphere slide round it.
    core::vector3df slidePlaneNormal = newBasePoint - data.intersectionPoint;
    slidePlaneNormal.normalize();
    const core::plane3df slidingPlane(slidePlaneOrigin, slidePlaneNormal);
    const core::vector3df newDestination =
        destination - slidePlaneNormal * slidingPlane.getDistanceTo(destination);
    // Leaves the part of the remaining move that lies along the plane. Ignoring the gap, a centre
    // at (0,1.5,0) moving by (1,-1,0) onto a floor at y = 0 stops at (0.5,1,0), touching
    // (0.5,0,0). The destination (1,0.5,0) projects to (1,0,0), so (0.5,0,0) is left to slide.
    const core::vector3df newVelocity = newDestination - data.intersectionPoint;
    // A remainder shorter than the gap is dropped, which ends the recursion early, for instance
    // after a head-on hit that leaves nothing to slide.
    if (newVelocity.getLength() < veryCloseDistance)
        return newBasePoint;
    return collideWithWorld(depth + 1, data, newBasePoint, newVelocity);
}

// Sweeps the unit sphere along data.velocity against one triangle and records the contact in data
// if it is nearer than the best so far. The face is tried first, then the corners and edges. Times
// are fractions of the velocity, from 0 at the start to 1 at the end of the move. The corner order
// sets which way the triangle faces and so whether it can block the move.
void CSceneCollisionManager::testTriangleIntersection(SCollisionData& data, const core::triangle3df& triangle) {
    const core::vector3df& A = triangle.pointA;
    const core::vector3df& B = triangle.pointB;
    const core::vector3df& C = triangle.pointC;
    core::vector3df normal = (C - A).crossProduct(B - A);
    normal.normalize();
    // Only triangles facing against the move stop it.
    if (normal.dotProduct(data.normalizedVelocity) > 0)
        return;

    // Distance of the sphere's centre from the triangle's plane, in sphere radii: below 1 in
    // magnitude, the sphere cuts the plane.
    const f32 signedDistance = normal.dotProduct(data.basePoint) - normal.dotProduct(A);
    const f32 normalDotVelocity = normal.dotProduct(data.velocity);

    bool embeddedInPlane = false;
    f32 t0;
    // Moving parallel to the plane, the distance to it stays the same. At 1 or more the sphere
    // cannot reach it; closer than that it already cuts the plane, so the face test is skipped and
    // only corners and edges can stop it.
    if (std::fabs(normalDotVelocity) <= ParallelEpsilon) {
        if (std::fabs(signedDistance) >= 1.0f)
            return;
        embeddedInPlane = true;
        t0 = 0.0f;
    } else {
        // The times at which the centre is one radius behind and one radius in front of the plane,
        // put in ascending order below. With signedDistance 3 and normalDotVelocity -4 they are 1
        // and 0.5, so the sphere touches the plane from 0.5 to 1.
        t0 = (-1.0f - signedDistance) / normalDotVelocity;
        f32 t1 = (1.0f - signedDistance) / normalDotVelocity;
        if (t0 > t1) {
            const f32 swap = t1;
            t1 = t0;
            t0 = swap;
        }
        // The sphere reaches the plane after this move ends, or has left it before the move
        // begins.
        if (t0 > 1.0f || t1 < 0.0f)
            return;
        // The sphere cuts the plane from the outset, so a contact with the face counts as made at
        // time 0.
        if (t0 < 0.0f)
            t0 = 0.0f;
        if (t0 > 1.0f)
            t0 = 1.0f;
    }

    core::vector3df collisionPoint;
    bool found = false;
    f32 t = 1.0f;
    if (!embeddedInPlane) {
        // The sphere's surface point closest to the plane on its front side, carried along to t0.
        // If it falls inside the triangle, no corner or edge can be touched sooner, so those tests
        // are skipped.
        const core::vector3df planeIntersectionPoint = (data.basePoint - normal) + data.velocity * t0;
        if (isPointInsideTriangle(planeIntersectionPoint, A, B, C)) {
            found = true;
            t = t0;
            collisionPoint = planeIntersectionPoint;
        }
    }

    if (!found) {
        const core::vector3df& velocity = data.velocity;
        const core::vector3df& base = data.basePoint;
        const f32 velocitySQ = velocity.getLengthSQ();
        f32 root;

        // Corners: the first one touched in the order A, B, C wins.
        const core::vector3df* corners[] = {&A, &B, &C};
        for (const core::vector3df* corner : corners) {
            // Coefficients of the equation that puts the moving centre exactly 1 from the corner.
            // From the origin with velocity (4,0,0) and a corner at (3,0,0), a = 16, b = -24 and c
            // = 8 give roots 0.5 and 1: at 0.5 the centre is at X = 2, one radius away.
            const f32 b = 2.0f * velocity.dotProduct(base - *corner);
            const f32 c = (*corner - base).getLengthSQ() - 1.0f;
            if (getLowestRoot(velocitySQ, b, c, 1.0f, root)) {
                t = root;
                found = true;
                collisionPoint = *corner;
                break;
            }
        }

        // Edges, each bounded by the contact found so far.
        const core::vector3df* edges[][2] = {{&A, &B}, {&B, &C}, {&C, &A}};
        for (const auto& e : edges) {
            const core::vector3df& start = *e[0];
            const core::vector3df edge = *e[1] - start;
            const core::vector3df baseToVertex = start - base;
            const f32 edgeSQ = edge.getLengthSQ();
            const f32 edgeDotVelocity = edge.dotProduct(velocity);
            const f32 edgeDotBaseToVertex = edge.dotProduct(baseToVertex);
            // Coefficients for the centre being 1 from the endless line through the edge. For an
            // edge from (0,0,0) to (4,0,0), base (1,3,0) and velocity (0,-4,0), a = -256, b = 384
            // and c = -128 give 0.5, when the centre is at y = 1. An edge of zero length makes all
            // three zero and finds no root, so the division by edgeSQ below is not reached.
            const f32 a = edgeSQ * -velocitySQ + edgeDotVelocity * edgeDotVelocity;
            const f32 b = edgeSQ * (2.0f * velocity.dotProduct(baseToVertex)) -
                          2.0f * edgeDotVelocity * edgeDotBaseToVertex;
            const f32 c = edgeSQ * (1.0f - baseToVertex.getLengthSQ()) + edgeDotBaseToVertex * edgeDotBaseToVertex;
            if (getLowestRoot(a, b, c, t, root)) {
                // Where along the edge the contact lies, 0 at its start and 1 at its end. In the
                // example above, (0 + 4) / 16 = 0.25, the point (1,0,0). Outside that range the
                // line was touched beyond the edge, and the contact is not taken.
                const f32 f = (edgeDotVelocity * root - edgeDotBaseToVertex) / edgeSQ;
                if (f >= 0.0f && f <= 1.0f) {
                    t = root;
                    found = true;
                    collisionPoint = start + edge * f;
                }
            }
        }
    }

    if (!found)
        return;
    // Turns the fraction into a length in ellipsoid space, which collideWithWorld compares with
    // its gap.
    const f32 distance = t * data.velocity.getLength();
    // On equal distances the triangle tested first is kept. triangleHits rises with each
    // improvement, not with each triangle touched, so only zero against non-zero is meaningful.
    if (!data.foundCollision || distance < data.nearestDistance) {
        data.nearestDistance = distance;
        data.intersectionPoint = collisionPoint;
        data.foundCollision = true;
        // Has to be a copy, since the next step of the slide refills the buffer that triangle
        // refers to.
        data.intersectionTriangle = triangle;
        ++data.triangleHits;
    }
}

// ------------------------------------------------------------ screen and rays

core::line3df CSceneCollisionManager::getRayFromScreenCoordinates(const core::position2di& position,
                                                                  ICameraSceneNode* camera) {
    core::line3df ray(core::vector3df(0, 0, 0), core::vector3df(0, 0, 0));
    if (!m_sceneManager)
        return ray;
    if (!camera)
        camera = m_sceneManager->getActiveCamera();
    core::rect<s32> viewport;
    if (!camera || !currentViewport(m_driver, viewport))
        return ray;
    const s32 width = viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X;
    const s32 height = viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y;
    if (width <= 0 || height <= 0)
        return ray;

    const SViewFrustum* frustum = camera->getViewFrustum();
    const core::vector3df farLeftUp = frustum->getFarLeftUp();
    const core::vector3df leftToRight = frustum->getFarRightUp() - farLeftUp;
    const core::vector3df upToDown = frustum->getFarLeftDown() - farLeftUp;
    // Fractions across and down the viewport, with position counted from the viewport's own
    // corner: X = 200 in a width of 800 gives 0.25. The cast keeps the division from being an
    // integer one.
    const f32 dx = position.X / (f32)width;
    const f32 dy = position.Y / (f32)height;

    ray.end = farLeftUp + leftToRight * dx + upToDown * dy;
    ray.start = frustum->CameraPosition;
    // Orthographic rays are parallel, so the start is shifted from the centre by the same offset
    // as the end. At the middle of the viewport dx and dy are 0.5 and nothing is shifted.
    if (camera->isOrthogonal())
        ray.start += leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    return ray;
}

// Projects a world point to pixels counted from the viewport's own corner, the convention
// getRayFromScreenCoordinates takes. NoProjection in both coordinates means there was no camera,
// driver or render target to project with, and BehindCamera that w came out negative; callers must
// check for both before using the result as a position.
core::position2di CSceneCollisionManager::getScreenCoordinatesFrom3DPosition(const core::vector3df& position,
                                                                             ICameraSceneNode* camera) {
    const core::position2di none(NoProjection, NoProjection);
    if (!m_sceneManager || !m_driver)
        return none;
    if (!camera)
        camera = m_sceneManager->getActiveCamera();
    core::rect<s32> viewport;
    if (!camera || !currentViewport(m_driver, viewport))
        return none;

    const s32 halfWidth = (viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) / 2;
    const s32 halfHeight = (viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) / 2;
    // The product skips a factor flagged identity.
    const core::matrix4 m = camera->getProjectionMatrix() * camera->getViewMatrix();
    // Only x, y and w of the transformed point are worked out, as its depth is not needed.
    const f32 x = m[0] * position.X + m[4] * position.Y + m[8] * position.Z + m[12];
    const f32 y = m[1] * position.X + m[5] * position.Y + m[9] * position.Z + m[13];
    const f32 w = m[3] * position.X + m[7] * position.Y + m[11] * position.Z + m[15];
    if (w < 0)
        return core::position2di(BehindCamera, BehindCamera);
    // A point with w of exactly 0 is left undivided.
    const f32 k = w == 0 ? 1.0f : 1.0f / w;
    // Adding 0.5 before floor rounds to the nearest pixel for negative values as well, where a
    // bare cast would round towards zero. Y is subtracted because screen rows grow downwards. In
    // an 800 by 600 viewport, x and y of 0.5 after division by w land on (600,150).
    return core::position2di(halfWidth + static_cast<s32>(std::floor(halfWidth * k * x + 0.5f)),
                             halfHeight - static_cast<s32>(std::floor(halfHeight * k * y + 0.5f)));
}

// --------------------------------------------------------------------- picking

ISceneNode* CSceneCollisionManager::getSceneNodeFromScreenCoordinatesBB(const core::position2di& position,
                                                                        s32 idBitMask, bool noDebugObjects) {
    const core::line3df ray = getRayFromScreenCoordinates(position, 0);
    // Equal ends are how the ray function reports failure.
    if (ray.start == ray.end)
        return 0;
    return getSceneNodeFromRayBB(ray, idBitMask, noDebugObjects, 0);
}

// Picks along the camera's line of sight, from its position towards its target and as far as its
// far value. Unlike the screen query, a null camera picks nothing and does not fall back to the
// active one.
ISceneNode* CSceneCollisionManager::getSceneNodeFromCameraBB(ICameraSceneNode* camera, s32 idBitMask,
                                                             bool noDebugObjects) {
    if (!camera)
        return 0;
    const core::vector3df start = camera->getAbsolutePosition();
    core::vector3df view = camera->getTarget() - start;
    view.normalize();
    const core::line3df ray(start, start + view * camera->getFarValue());
    return getSceneNodeFromRayBB(ray, idBitMask, noDebugObjects, 0);
}

// Searches the nodes below root, or below the scene's root node when root is null. The starting
// node itself is not a candidate.
ISceneNode* CSceneCollisionManager::getSceneNodeFromRayBB(const core::line3df& ray, s32 idBitMask,
                                                          bool noDebugObjects, ISceneNode* root) {
    if (!root)
        root = m_sceneManager ? m_sceneManager->getRootSceneNode() : 0;
    if (!root)
        return 0;
    ISceneNode* best = 0;
    f32 bestDistance = FLT_MAX;
    getPickedNodeBB(root, ray, idBitMask, noDebugObjects, bestDistance, best);
    return best;
}

// Walks the tree depth first, with bestDistance and bestNode shared by reference across the whole
// recursion. An invisible node is skipped along with its subtree, while one refused by the debug
// or ID filter still has its children searched.
void CSceneCollisionManager::getPickedNodeBB(ISceneNode* node, const core::line3df& ray, s32 idBitMask,
                                             bool noDebugObjects, f32& bestDistance, ISceneNode*& bestNode) {
    for (ISceneNode* child : node->getChildren()) {
        if (!child->isVisible())
            continue;
        // A mask of 0 accepts any ID; otherwise one shared bit is enough. Mask 4 accepts ID 6 and
        // refuses ID 3.
        if ((!noDebugObjects || !child->isDebugObject()) && (idBitMask == 0 || (child->getID() & idBitMask) != 0)) {
            core::matrix4 toChild(core::matrix4::EM4CONST_NOTHING);
            // A node that cannot be inverted hides its subtree.
            if (!child->getAbsoluteTransformation().getInverse(toChild))
                continue;
            // The ray is taken into the node's space, and not the box into the world, because the
            // box is aligned to the node's own axes and would not stay aligned under a rotation.
            core::line3df local = ray;
            toChild.transformVect(local.start);
            toChild.transformVect(local.end);
            const core::aabbox3df& box = child->getBoundingBox();
            if (box.intersectsWithLine(local)) {
                core::vector3df corners[8];
                box.getEdges(corners);
                // Ranks a box by its farthest corner and not by where the ray enters it, so a
                // small box standing inside a large one can win although the ray meets the large
                // one first.
                f32 distance = 0;
                for (const core::vector3df& corner : corners) {
                    const f32 d = corner.getDistanceFromSQ(local.start);
                    if (d > distance)
                        distance = d;
                }
                // On a tie the node visited earlier stays, which puts a parent ahead of its
                // descendants.
                if (distance < bestDistance) {
                    bestNode = child;
                    bestDistance = distance;
                }
            }
        }
        getPickedNodeBB(child, ray, idBitMask, noDebugObjects, bestDistance, bestNode);
    }
}

// Returns a newly allocated manager that the caller has to release; it holds its driver reference
// until it is destroyed.
ISceneCollisionManager* createSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver) {
    return new CSceneCollisionManager(manager, driver);
}

} // namespace scene
} // namespace quarn
