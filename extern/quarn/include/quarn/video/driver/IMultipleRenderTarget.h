#pragma once

#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/image/ETextureSampling.h"
#include "quarn/video/driver/IRenderBuffer.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

// A render target assembled from attachments: colour textures or render
// buffers, and depth and stencil storage. Its size is unset (-1, -1) until
// the first attachment gives it one; every later attachment must have that
// size. Each change rebuilds the target at its next bind.
class IMultipleRenderTarget : public IRenderTarget {
public:
    explicit IMultipleRenderTarget(IVideoDriver* driver) : IRenderTarget(driver, core::dimension2di(-1, -1)) {}

    // The format shared by the colour attachments; EPF_UNKNOWN without one.
    virtual E_PIXEL_FORMAT getColorFormat() const = 0;
    // Appends a colour attachment or sets the depth, stencil or packed one;
    // false (the target unchanged) when the attachment is refused.
    virtual bool addTarget(const boost::intrusive_ptr<IRenderBuffer>& buffer, E_ATTACHMENT_TYPE kind) = 0;
    virtual bool addTarget(const boost::intrusive_ptr<ITexture>& texture, E_ATTACHMENT_TYPE kind,
                           E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X, u8 level = 0) = 0;
    // Replaces the attachment of that kind at index.
    virtual bool setTarget(const boost::intrusive_ptr<IRenderBuffer>& buffer, E_ATTACHMENT_TYPE kind, u32 index) = 0;
    virtual bool setTarget(const boost::intrusive_ptr<ITexture>& texture, E_ATTACHMENT_TYPE kind,
                           E_TEXTURE_CUBE_MAP_FACE face, u8 level, u32 index) = 0;
    // Colour: the number of colour attachments; other kinds: 1 or 0.
    virtual u32 getTargetCount(E_ATTACHMENT_TYPE kind) const = 0;
    // False only for a packed request on separate depth and stencil targets.
    virtual bool removeTarget(E_ATTACHMENT_TYPE kind, u32 index = 0) = 0;
};

} // namespace video
} // namespace quarn
