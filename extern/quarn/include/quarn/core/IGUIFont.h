#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

namespace quarn {
namespace gui {

class IGUISpriteBank;

// What the engine asks of a font: it draws a line of text in screen pixels
// and tells its kind and its glyph textures. No font of the engine's own
// exists; the interface stands in core, like the GUI environment, for what
// is built above the scene graph. Main thread only.
class IGUIFont : public virtual IReferenceCounted {
public:
    // The kind getType answers for a font drawn from the textures of its
    // sprite bank, the one kind geometry can be built from.
    static const s32 BitmapFont = 0;

    // Draws text inside position (pixels of the current render target),
    // centred across it and down it as asked, cut to clip when given.
    virtual void draw(const wchar_t* text, const core::rect<s32>& position, video::SColor color,
                      bool centerHorizontally, bool centerVertically, const core::rect<s32>* clip = 0) = 0;
    virtual s32 getType() const = 0;
    // Borrowed from the font; null when it has none.
    virtual IGUISpriteBank* getSpriteBank() const = 0;
};

} // namespace gui
} // namespace quarn
