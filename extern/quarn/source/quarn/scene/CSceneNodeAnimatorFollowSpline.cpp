/*
 * Moves a node along a closed smooth curve through a list of points, one segment between each
 * point and the next, with the last leading back to the first. The elapsed time and speed give a
 * distance counted in segments; its whole part picks the segment and its fraction the place inside
 * it. The points are saved under numbered keys and read back until a number is missing.
 */
#include "quarn/scene/CSceneNodeAnimatorFollowSpline.h"

#include "numberedKeys.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/ISceneNode.h"

#include <cmath>

namespace quarn {
namespace scene {

namespace {

const c8* const PointPrefix = "Point";

// The segment of the closed path that d falls in, 0 to count - 1.
u32 segmentOf(f64 segments, u32 count) {
    // Beyond the 32-bit range the segment is meaningless; start over.
    if (!(segments >= -2147483648.0 && segments <= 2147483647.0))
        return 0;
    // With 4 points, segment 7 is segment 3. The step through s32 keeps the conversion of a
    // negative value defined, which a direct one to u32 would not be. A NaN fails the range test
    // above and gives 0.
    return (u32)(s32)segments % count;
}

} // namespace

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(u32 startTime,
                                                               const std::vector<core::vector3df>& points,
                                                               f32 speed, f32 tightness)
    : m_points(points), m_speed(speed), m_tightness(tightness), m_startTime(startTime) {}

void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, u32 timeMs) {
    if (!node || m_points.empty())
        return;
    const u32 count = (u32)m_points.size();
    if (count == 1) {
        node->setPosition(m_points[0]);
        return;
    }

    // The speed counts segments per second: at speed 2, 1750 ms give d = 3.5, which is halfway
    // from the fourth point to the one after it.
    const f32 d = (f32)(u32)(timeMs - m_startTime) * m_speed * 0.001f;
    const f32 whole = std::floor(d);
    const s32 s = (s32)segmentOf(whole, count);
    const f32 u = d - whole;
    // The index runs from s - 1 to s + 2, so one turn round the list brings it into range as long
    // as there are two points or more; the single point was dealt with above.
    auto at = [this, count](s32 i) -> const core::vector3df& {
        if (i < 0)
            i += (s32)count;
        else if (i >= (s32)count)
            i -= (s32)count;
        return m_points[(size_t)i];
    };
    const core::vector3df& p0 = at(s - 1);
    const core::vector3df& p1 = at(s);
    const core::vector3df& p2 = at(s + 1);
    const core::vector3df& p3 = at(s + 2);

    // Each tangent follows the line between the points on either side; a tightness of 0.5 gives
    // the Catmull-Rom curve, 0 straight segments.
    const core::vector3df t1 = (p2 - p0) * m_tightness;
    const core::vector3df t2 = (p3 - p1) * m_tightness;
    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    // Hermite weights. At u = 0 only h1 is 1 and the node is on p1, at u = 1 only h2 is and it is
    // on p2, so the curve passes through the points themselves.
    const f32 h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const f32 h2 = -2.0f * u3 + 3.0f * u2;
    const f32 h3 = u3 - 2.0f * u2 + u;
    const f32 h4 = u3 - u2;
    node->setPosition(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

void CSceneNodeAnimatorFollowSpline::serializeAttributes(io::IAttributes* out,
                                                         io::SAttributeReadWriteOptions* options) const {
    out->addFloat("Speed", m_speed, false);
    out->addFloat("Tightness", m_tightness, false);
    u32 written = 0;
    for (const core::vector3df& point : m_points) {
        if (written == MaxPoints) {
            os::Printer::log("follow-spline animator: points past the 255th are not written", ELL_WARNING);
            break;
        }
        out->addVector3d(numberedKey(PointPrefix, ++written).c_str(), point, false);
    }
    // One zero point more than the list holds gives an editor a slot to fill in.
    if (options && options->has(io::SAttributeReadWriteOptions::EF_VALUES_ONLY) && written < MaxPoints)
        out->addVector3d(numberedKey(PointPrefix, written + 1).c_str(), core::vector3df(0, 0, 0), false);
}

void CSceneNodeAnimatorFollowSpline::deserializeAttributes(io::IAttributes* in,
                                                           io::SAttributeReadWriteOptions* options) {
    m_speed = in->getFloat("Speed");
    m_tightness = in->getFloat("Tightness");
    m_points.clear();
    for (u32 k = 1; k <= MaxPoints; ++k) {
        const std::string key = numberedKey(PointPrefix, k);
        if (!in->existsAttribute(key.c_str()))
            break;
        m_points.push_back(in->getVector3d(key.c_str()));
    }
    // A list of two points or fewer is left as it is.
    if (options && options->has(io::SAttributeReadWriteOptions::EF_VALUES_ONLY)) {
        // Up to two empty slots an editor left at the end.
        for (int i = 0; i < 2; ++i) {
            if (m_points.size() > 2 && m_points.back() == core::vector3df(0, 0, 0))
                m_points.pop_back();
        }
    }
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::createClone() {
    return new CSceneNodeAnimatorFollowSpline(m_startTime, m_points, m_speed, m_tightness);
}

} // namespace scene
} // namespace quarn
