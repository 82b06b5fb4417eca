/*
 * Moves a node along a straight line from start to end in a given time, then leaves it at the end
 * or starts over. Direction, length and speed are worked out from the two points and the time, so
 * they have to be recalculated after one of these changes and before the next frame.
 */
#include "quarn/scene/CSceneNodeAnimatorFlyStraight.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/ISceneNode.h"

#include <cmath>

namespace quarn {
namespace scene {

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end,
                                                             u32 timeForWay, bool loop, u32 startTime)
    : m_start(start), m_end(end), m_wayLength(0), m_timeFactor(0), m_startTime(startTime),
      m_timeForWay(timeForWay), m_loop(loop) {
    recalculateImmediateValues();
}

void CSceneNodeAnimatorFlyStraight::recalculateImmediateValues() {
    m_vector = m_end - m_start;
    m_wayLength = m_vector.getLength();
    // The length is taken before this line, which leaves just the direction.
    m_vector.normalize();
    // Units per millisecond: 100 units in 2000 ms give 0.05, so 500 ms into the way the node is 25
    // units along it.
    m_timeFactor = m_timeForWay ? m_wayLength / (f32)m_timeForWay : 0.0f;
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, u32 timeMs) {
    if (!node)
        return;
    const u32 elapsed = timeMs - m_startTime;
    // A way of no time has no inside to loop through: the node is at the
    // end at once, looping or not.
    if (m_timeForWay == 0 || (!m_loop && elapsed >= m_timeForWay)) {
        node->setPosition(m_end);
        return;
    }
    // A looping way of 2000 ms is at 4500 ms where it was at 500 ms.
    const f32 along = std::fmod((f32)elapsed, (f32)m_timeForWay);
    node->setPosition(m_start + m_vector * (m_timeFactor * along));
}

void CSceneNodeAnimatorFlyStraight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addVector3d("Start", m_start, false);
    out->addVector3d("End", m_end, false);
    out->addInt("TimeForWay", (s32)m_timeForWay, false);
    out->addBool("Loop", m_loop, false);
}

void CSceneNodeAnimatorFlyStraight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    m_start = in->getVector3d("Start");
    m_end = in->getVector3d("End");
    m_timeForWay = (u32)in->getInt("TimeForWay");
    m_loop = in->getBool("Loop");
    recalculateImmediateValues();
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::createClone() {
    return new CSceneNodeAnimatorFlyStraight(m_start, m_end, m_timeForWay, m_loop, m_startTime);
}

} // namespace scene
} // namespace quarn
