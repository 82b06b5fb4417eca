#pragma once

#include <cstdint>
#include <vector>

#include "platform/headless.h"

namespace kvtest {

// An OpenGL ES 2 context on a pbuffer, current on the calling thread for the
// life of the object, on the same headless EGL set-up as the game uses
// without a display. Rendering tests draw into it and read the pixels back.
class HeadlessGL {
public:
    HeadlessGL() = default;
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    // Makes display, pbuffer of the given size and ES 2 context current;
    // false (with a log line from the platform layer) when any step fails.
    bool open(int width, int height);
    void close();
    bool isOpen() const { return m_context.context != EGL_NO_CONTEXT; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    const kvplatform::SHeadlessContext& egl() const { return m_context; }

    // RGBA bytes of a rectangle, bottom row first as GL reads them; empty
    // when the context is not open or the rectangle leaves the surface.
    std::vector<uint8_t> readPixels(int x, int y, int width, int height) const;
    std::vector<uint8_t> readPixels() const { return readPixels(0, 0, m_width, m_height); }
    // One pixel packed as 0xRRGGBBAA.
    uint32_t pixel(int x, int y) const;

private:
    kvplatform::SHeadlessContext m_context;
    int m_width = 0;
    int m_height = 0;
};

} // namespace kvtest
