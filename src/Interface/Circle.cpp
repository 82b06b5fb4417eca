/*
 * Draws a circle or pie-shaped sector as line segments and finds how far a segment lies from the
 * circle. Both sides work from the centre, unit normal and radius fixed at construction, and
 * nothing is changed afterwards. PointAt turns an angle into a point, and Draw walks it from the
 * given angle down to 0. GetDistanceTo does not use angles: it compares the plane through the
 * segment and the centre with the circle's own plane, and handles the coplanar and the crossing
 * case separately.
 */
#include "Interface/Circle.h"

#include "quarn/core/SColor.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cmath>

using quarn::core::vector3df;

const float Circle::DRAW_SEGMENT_ANGLE_SIZE = 0.15707964f;

namespace {

const float kFullTurn = 6.2831855f;

vector3df normalised(vector3df v) { return v.normalize(); }

// The point of the segment nearest to p: its projection on the line,
// clamped to the ends. Lengths in double precision, used as floats.
vector3df nearestOnSegment(const vector3df& start, const vector3df& end, const vector3df& p) {
    const vector3df along = end - start;
    const float length = float(std::sqrt(double(along.X) * along.X + double(along.Y) * along.Y + double(along.Z) * along.Z));
    // A segment of no length has no direction to divide by, so its single point is the answer.
    if (length == 0.f)
        return start;
    const vector3df unit = along / length;
    const float t = (p - start).dotProduct(unit);
    if (t < 0.f)
        return start;
    if (t > length)
        return end;
    return start + unit * t;
}

} // namespace

Circle::Circle(const vector3df& center, const vector3df& normal, float radius)
    : m_center(center), m_normal(normalised(normal)), m_radius(radius) {}

vector3df Circle::PointAt(const vector3df& reference, float angle) const {
    // The two axes span the circle's plane: with normal (0,0,1) and reference (1,0,0), u is
    // (0,1,0) and v is (1,0,0), so angle 0 lies on v. The reference need not be unit length or
    // perpendicular, but one parallel to the normal gives no axes.
    const vector3df u = normalised(m_normal.crossProduct(reference));
    const vector3df v = normalised(u.crossProduct(m_normal));
    return m_center + (v * std::cos(angle) + u * std::sin(angle)) * m_radius;
}

void Circle::Draw(quarn::video::IVideoDriver& driver, const vector3df& reference, float angle) const {
    const quarn::video::SColor white(0xFFFFFFFFu);
    // The arc gets n + 1 equal pieces, so none exceeds the limit: an angle of 1.0 gives n = 6 and
    // seven pieces of about 0.143.
    const int n = int(angle / DRAW_SEGMENT_ANGLE_SIZE);
    // An exact comparison: only this very float leaves out the two radii.
    const bool fullTurn = angle == kFullTurn;
    vector3df previous = PointAt(reference, angle);
    if (!fullTurn)
        driver.draw3DLine(previous, m_center, white);
    for (int k = n; k >= 0; --k) {
        const vector3df point = PointAt(reference, float(k) * angle / float(n + 1));
        driver.draw3DLine(previous, point, white);
        previous = point;
    }
    if (!fullTurn)
        driver.draw3DLine(previous, m_center, white);
}

float Circle::GetDistanceTo(const quarn::core::line3df& segment, vector3df& nearest) const {
    const vector3df& s = segment.start;
    const vector3df& e = segment.end;
    const vector3df plane = normalised((e - m_center).crossProduct(s - m_center));
    if (std::fabs(plane.dotProduct(m_normal)) > 0.99f) {
        // The segment lies, nearly, in the circle's plane.
        const vector3df p = nearestOnSegment(s, e, m_center);
        const vector3df offset = p - m_center;
        const float d = float(std::sqrt(double(offset.X) * offset.X + double(offset.Y) * offset.Y +
                                        double(offset.Z) * offset.Z));
        // A nearest point inside the radius counts as distance 0, as if the circle were a filled
        // disc. With radius 5 and d = 3, the step along the segment is the half chord, 4.
        if (m_radius > d) {
            nearest = p + normalised(s - e) * std::sqrt(m_radius * m_radius - d * d);
            return 0.f;
        }
        nearest = m_center + normalised(offset) * m_radius;
        return d - m_radius;
    }
    // This direction lies in both planes, so a and b are the two circle points in the segment's
    // plane. Only these are compared, by squared length, and a tie goes to b.
    const vector3df w = normalised(plane.crossProduct(m_normal));
    const vector3df a = m_center + w * m_radius;
    const vector3df b = m_center - w * m_radius;
    const float toA = (nearestOnSegment(s, e, a) - a).getLengthSQ();
    const float toB = (nearestOnSegment(s, e, b) - b).getLengthSQ();
    if (toA < toB) {
        nearest = a;
        return std::sqrt(toA);
    }
    nearest = b;
    return std::sqrt(toB);
}
