/*
 * Keeps one headless context with its surface size and reads pixels back from it. The size is set
 * only after a successful open and bounds each read.
 */
#include "support/HeadlessGL.h"

#include <GLES2/gl2.h>

#include <cstddef>

namespace kvtest {

HeadlessGL::~HeadlessGL() {
    close();
}

bool HeadlessGL::open(int width, int height) {
    // Closing first lets an object be reopened, and leaves the size at zero if this attempt fails.
    close();
    if (width <= 0 || height <= 0)
        return false;
    if (!kvplatform::createHeadlessContext(width, height, m_context))
        return false;
    m_width = width;
    m_height = height;
    return true;
}

void HeadlessGL::close() {
    if (m_context.display != EGL_NO_DISPLAY)
        kvplatform::destroyHeadlessContext(m_context);
    m_width = 0;
    m_height = 0;
}

std::vector<uint8_t> HeadlessGL::readPixels(int x, int y, int width, int height) const {
    if (!isOpen() || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width || y + height > m_height)
        return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Also catches an error left over from earlier GL calls, not just from this read.
    if (glGetError() != GL_NO_ERROR)
        return {};
    return pixels;
}

uint32_t HeadlessGL::pixel(int x, int y) const {
    std::vector<uint8_t> rgba = readPixels(x, y, 1, 1);
    // A failed read gives 0, the same as a fully transparent black pixel.
    if (rgba.size() != 4)
        return 0;
    return (uint32_t(rgba[0]) << 24) | (uint32_t(rgba[1]) << 16) | (uint32_t(rgba[2]) << 8) | rgba[3];
}

} // namespace kvtest
