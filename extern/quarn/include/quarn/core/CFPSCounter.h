#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// Frames per second and primitive averages over windows of at least 1.5 s,
// fed once per frame by the video driver.
class CFPSCounter {
public:
    CFPSCounter();

    void registerFrame(u32 now, u32 primitives, u32 drawCalls, u32 drawCalls2D, u32 textureBindings);

    s32 getFPS() const { return m_fps; }
    u32 getPrimitive() const { return m_primitive; }
    s32 getPrimitiveAverage() const { return m_primitiveAverage; }
    u32 getPrimitiveTotal() const { return m_primitivesTotal; }
    u32 getDrawCalls() const { return m_drawCalls; }
    u32 getDrawCalls2D() const { return m_drawCalls2D; }
    u32 getTextureBindings() const { return m_textureBindings; }

private:
    s32 m_fps;
    u32 m_primitive;
    u32 m_startTime;
    u32 m_framesCounted;
    u32 m_primitivesCounted;
    s32 m_primitiveAverage;
    u32 m_primitivesTotal;
    u32 m_drawCalls;
    u32 m_drawCalls2D;
    u32 m_textureBindings;
};

} // namespace video
} // namespace quarn
