/*
 * Averages frames and primitives per second over windows of at least 1.5 seconds, taking now as
 * milliseconds; draw calls and texture bindings just keep the last frame's values.
 */
#include "quarn/core/CFPSCounter.h"

#include <cmath>

namespace quarn {
namespace video {

CFPSCounter::CFPSCounter()
    : m_fps(60), m_primitive(0), m_startTime(0), m_framesCounted(0), m_primitivesCounted(0), m_primitiveAverage(0),
      m_primitivesTotal(0), m_drawCalls(0), m_drawCalls2D(0), m_textureBindings(0) {}

void CFPSCounter::registerFrame(u32 now, u32 primitives, u32 drawCalls, u32 drawCalls2D, u32 textureBindings) {
    ++m_framesCounted;
    m_primitive = primitives;
    m_primitivesTotal += primitives;
    m_primitivesCounted += primitives;
    m_drawCalls = drawCalls;
    m_drawCalls2D = drawCalls2D;
    m_textureBindings = textureBindings;

    // Unsigned subtraction gives the right distance even when the clock has wrapped past zero.
    const u32 elapsed = now - m_startTime;
    if (elapsed <= 1499)
        return;
    const f32 invElapsed = 1.0f / (f32)elapsed;
    // Rounded up: 91 frames in 1500 ms are 60.67 a second, reported as 61.
    m_fps = (s32)ceilf(1000.0f * (f32)m_framesCounted * invElapsed);
    m_primitiveAverage = (s32)ceilf(1000.0f * (f32)m_primitivesCounted * invElapsed);
    m_framesCounted = 0;
    m_primitivesCounted = 0;
    m_startTime = now;
}

} // namespace video
} // namespace quarn
