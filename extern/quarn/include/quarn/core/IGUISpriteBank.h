#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {
class ITexture;
} // namespace video
namespace gui {

// The textures a font draws its glyphs from. It stands in core with the
// font, for the same reason as the GUI environment: whatever implements it
// is built above the scene graph.
class IGUISpriteBank : public virtual IReferenceCounted {
public:
    virtual u32 getTextureCount() const = 0;
    // Borrowed from the bank; null past the end.
    virtual video::ITexture* getTexture(u32 index) const = 0;
};

} // namespace gui
} // namespace quarn
