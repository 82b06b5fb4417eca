#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/plane3d.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/driver/ETransformationState.h"

namespace quarn {
namespace scene {

// A camera's view volume: six planes with normals pointing out (a point
// inside has a negative distance to every one), the box around the volume
// and the camera's matrices.
struct SViewFrustum {
    enum E_PLANE { EP_FAR = 0, EP_NEAR, EP_LEFT, EP_RIGHT, EP_BOTTOM, EP_TOP, EP_COUNT };
    // The world slot is never written by the camera; the last one is spare.
    enum E_MATRIX {
        EM_VIEW = 0,
        EM_WORLD,
        EM_PROJECTION,
        EM_VIEW_PROJECTION,
        EM_VIEW_INVERSE,
        EM_SPARE,
        EM_COUNT
    };
    static_assert(EM_VIEW == (int)video::ETS_VIEW && EM_WORLD == (int)video::ETS_WORLD &&
                      EM_PROJECTION == (int)video::ETS_PROJECTION,
                  "the first slots follow the driver's transformation states");

    SViewFrustum();

    // Planes and box from the view-projection matrix. A projection with its
    // far plane at infinity has no far row to take: its far plane then culls
    // nothing, the far corners lie farDistance along the view, and the box
    // stays open (FLT_MAX) on every side the view volume runs on to.
    void recalculate(const core::matrix4& viewProjection, const core::vector3df& position, f32 farDistance);

    // The far corners; (0, 0, 0) when the planes do not meet in a point.
    core::vector3df getFarLeftUp() const;
    core::vector3df getFarRightUp() const;
    core::vector3df getFarLeftDown() const;
    core::vector3df getFarRightDown() const;

    core::vector3df CameraPosition;
    core::plane3df Planes[EP_COUNT];
    core::aabbox3df BoundingBox;
    core::matrix4 Matrices[EM_COUNT];

private:
    core::vector3df farCorner(E_PLANE vertical, E_PLANE horizontal) const;
    void openBoxAlongEdges(const core::vector3df (&corners)[4], const core::vector3df& position);

    // Where the corners are taken: the far plane, or a finite stand-in for
    // a far plane at infinity.
    core::plane3df m_cornerPlane;
};

} // namespace scene
} // namespace quarn
