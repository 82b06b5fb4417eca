#pragma once

#include "quarn/core/IGUIFont.h"
#include "quarn/core/quarnString.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/IBillboard.h"
#include "quarn/scene/ITextSceneNode.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class CMaterialRendererManager;
} // namespace video
namespace scene {

// Text on a camera-facing billboard: a size, top and bottom colours, and one
// empty mesh buffer and material per texture of a bitmap font. It keeps no
// text and registers for no pass, so a frame never draws it; render draws
// the buffer a render data value names (1 for the first).
//
// Only bitmap fonts (kind 0) are taken, and the glyph materials are the
// built-in "Unlit Textured Blend Texture Alpha No Culling" ones: with
// another font kind, or without that renderer, the node logs it once and
// keeps neither font nor mesh.
class CBillboardTextSceneNode : public ITextSceneNode, public IBillboard {
public:
    // text is not used; font may be null (held when taken); renderers null
    // counts as a manager without the glyph renderer.
    CBillboardTextSceneNode(video::CMaterialRendererManager* renderers, s32 id, gui::IGUIFont* font,
                            const wchar_t* text, const core::vector3df& position, const core::dimension2df& size,
                            video::SColor top, video::SColor bottom);

    // The text stays empty.
    void setText(const wchar_t*) override {}
    void setTextColor(video::SColor color) override { m_textColor = color; }

    // A zero side becomes 1; the box does not change.
    void setSize(const core::dimension2df& size) override;
    const core::dimension2df& getSize() const override { return m_size; }
    // The colours stay as constructed.
    void setColor(video::SColor) override {}
    void setColor(video::SColor, video::SColor) override {}
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    bool onRegisterSceneNode() override { return true; }
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    // One per font texture; none past the count or without a mesh.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

    gui::IGUIFont* getFont() const { return m_font.get(); }
    const boost::intrusive_ptr<CMesh>& getMesh() const { return m_mesh; }
    video::SColor getTextColor() const { return m_textColor; }

private:
    void buildGlyphMesh(video::CMaterialRendererManager* renderers, gui::IGUIFont& font);

    core::stringw m_text;
    video::SColor m_textColor;
    boost::intrusive_ptr<gui::IGUIFont> m_font;
    core::dimension2df m_size;
    core::aabbox3df m_box;
    video::SColor m_top;
    video::SColor m_bottom;
    boost::intrusive_ptr<CMesh> m_mesh;
};

} // namespace scene
} // namespace quarn
