#pragma once

#include "quarn/core/IGUIFont.h"
#include "quarn/core/quarnString.h"
#include "quarn/scene/ITextSceneNode.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {

class ISceneCollisionManager;

// A label on a point of the scene: each frame the node's absolute position
// is projected through the active camera and the font draws the text
// centred on that pixel, in screen space, after the solid geometry. It
// draws only with both a font and a collision manager.
class CTextSceneNode : public ITextSceneNode {
public:
    // font may be null (held when given); the collision manager is borrowed
    // and must outlive the node, and may be null.
    CTextSceneNode(s32 id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                   const core::vector3df& position, const wchar_t* text, video::SColor color);

    void setText(const wchar_t* text) override;
    void setTextColor(video::SColor color) override { m_color = color; }

    // Transparent pass, so labels go over the solid geometry.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

    const core::stringw& getText() const { return m_text; }
    video::SColor getTextColor() const { return m_color; }
    gui::IGUIFont* getFont() const { return m_font.get(); }

private:
    core::stringw m_text;
    video::SColor m_color;
    boost::intrusive_ptr<gui::IGUIFont> m_font;
    ISceneCollisionManager* m_collisionManager;
    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
