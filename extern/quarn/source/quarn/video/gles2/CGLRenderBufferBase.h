#pragma once

#include "quarn/core/dimension2d.h"
#include "quarn/video/driver/IRenderBuffer.h"
#include "quarn/video/image/EPixelFormat.h"

namespace quarn {
namespace video {

// Storage that only a render target draws into: its format and size.
class CGLRenderBufferBase : public IRenderBuffer {
public:
    CGLRenderBufferBase(E_PIXEL_FORMAT format, const core::dimension2di& size) : m_format(format), m_size(size) {}

    E_PIXEL_FORMAT getPixelFormat() const { return m_format; }
    const core::dimension2di& getSize() const { return m_size; }

protected:
    E_PIXEL_FORMAT m_format;
    core::dimension2di m_size;
};

} // namespace video
} // namespace quarn
