#pragma once

#include "quarn/core/line3d.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// A circle in space: it draws itself, or a sector of itself, as white lines
// through the video driver (with whatever material and transform are
// current), and measures its distance to a segment with the nearest point
// of the circle.
class Circle {
public:
    // The largest angle one drawn segment spans: 9 degrees.
    static const float DRAW_SEGMENT_ANGLE_SIZE;

    // The normal is made unit length unless it is zero.
    Circle(const quarn::core::vector3df& center, const quarn::core::vector3df& normal, float radius);

    // The arc from angle back to 0 radians, angle 0 lying along the
    // reference's side of the circle; below a full turn it is closed into a
    // sector by the two radii.
    void Draw(quarn::video::IVideoDriver& driver, const quarn::core::vector3df& reference, float angle) const;
    // The distance from the segment to the circle; nearest receives the
    // circle's point nearest to it.
    float GetDistanceTo(const quarn::core::line3df& segment, quarn::core::vector3df& nearest) const;

    // The point at the angle, with reference giving where 0 lies.
    quarn::core::vector3df PointAt(const quarn::core::vector3df& reference, float angle) const;

    const quarn::core::vector3df& GetCenter() const { return m_center; }
    const quarn::core::vector3df& GetNormal() const { return m_normal; }
    float GetRadius() const { return m_radius; }

private:
    quarn::core::vector3df m_center;
    quarn::core::vector3df m_normal;
    float m_radius;
};
