/*
 * Keeps one sky node in step with the level being drawn. Sync rebuilds it only when the level
 * differs from the remembered one, then puts it under the given parent and shows it. Hide only
 * switches visibility, so the next Sync can reuse the node; Clear detaches and drops it.
 */
#include "Gamestates/Level/CLevelScene.h"

#include "Gameplay/Core/Level/CLevel.h"
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"

CLevelScene::~CLevelScene() { Clear(); }

bool CLevelScene::sameLevel(const CLevel& level) const {
    const SLevelLayout& layout = level.GetLayout();
    // Comparing the sky's file and node as well as the address catches a level whose sky changed
    // in place.
    return m_level == &level && m_skyFile == layout.skyBoxScene && m_skyNode == layout.skyBoxNode;
}

void CLevelScene::Sync(const CLevel& level, quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver) {
    if (!parent || !driver)
        return;
    if (!sameLevel(level)) {
        Clear();
        const SLevelLayout& layout = level.GetLayout();
        m_level = &level;
        m_skyFile = layout.skyBoxScene;
        m_skyNode = layout.skyBoxNode;
        if (!m_skyFile.empty())
            m_sky = new CCustomSkyBoxSceneNode(m_skyFile.c_str(), m_skyNode, driver);
    }
    if (!m_sky)
        return;
    if (m_sky->getParent() != parent) {
        Detach();
        parent->addChild(m_sky);
    }
    m_sky->setVisible(true);
}

void CLevelScene::Hide() {
    if (m_sky)
        m_sky->setVisible(false);
}

void CLevelScene::Detach() {
    if (m_sky && m_sky->getParent())
        m_sky->remove();
}

void CLevelScene::Clear() {
    Detach();
    if (m_sky)
        m_sky->drop();
    m_sky = nullptr;
    m_level = nullptr;
    m_skyFile.clear();
    m_skyNode = 0;
}
