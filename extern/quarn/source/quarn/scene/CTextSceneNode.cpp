/*
 * Draws a string at the screen point where the node's world position projects. Registration queues
 * the node in the transparent pass, and render projects with the camera active at that moment. The
 * position is therefore looked up afresh on each draw.
 */
#include "quarn/scene/CTextSceneNode.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneCollisionManager.h"

namespace quarn {
namespace scene {

CTextSceneNode::CTextSceneNode(s32 id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                               const core::vector3df& position, const wchar_t* text, video::SColor color)
    : ITextSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_text(text ? text : L""), m_color(color), m_font(font), m_collisionManager(collisionManager),
      m_box(-1, -1, -1, 1, 1, 1) {
    // The box stays two units wide whatever the text, so it cannot stand for the drawn extent in a
    // culling test.
    setAutomaticCulling(0);
}

void CTextSceneNode::setText(const wchar_t* text) { m_text = text ? text : L""; }

bool CTextSceneNode::onRegisterSceneNode() {
    getSceneManager()->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0,
                                                ESNRP_TRANSPARENT, 0, CSceneManager::NodeLayer);
    return true;
}

void CTextSceneNode::render(void*) {
    // Without either pointer the node still registers but draws nothing.
    if (!m_font || !m_collisionManager)
        return;
    const core::position2di at = m_collisionManager->getScreenCoordinatesFrom3DPosition(
        getAbsolutePosition(), getSceneManager()->getActiveCamera());
    // A one-pixel box: centring in it centres the text on the point.
    m_font->draw(m_text.c_str(), core::rect<s32>(at.X, at.Y, at.X + 1, at.Y + 1), m_color, true, true, 0);
}

} // namespace scene
} // namespace quarn
