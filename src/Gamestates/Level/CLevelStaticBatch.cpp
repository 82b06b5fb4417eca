#include "Gamestates/Level/CLevelStaticBatch.h"

#include "Application/Log/CGameLog.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CColouredGeometryNode.h"

#include "quarn/scene/CBatchMesh.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneNode.h"

#include <algorithm>

using quarn::scene::CBatchSceneNode;
using quarn::scene::ISceneNode;

namespace {

// Procedural bodies never draw themselves, so a recording would miss them;
// the refraction layer's nodes are drawn by a pass of their own, which a
// batch would not reach.
bool staysOutOfBatch(const ISceneNode& node) {
    if (CColouredGeometryNode::AsBody(const_cast<ISceneNode*>(&node)) ||
        node.getRenderingLayer() == CHaldenSceneManager::REFRACTION_LAYER)
        return true;
    for (const ISceneNode* child : node.getChildren())
        if (staysOutOfBatch(*child))
            return true;
    return false;
}

bool isInSubtree(const ISceneNode* node, const ISceneNode& root) {
    for (; node; node = node->getParent())
        if (node == &root)
            return true;
    return false;
}

} // namespace

std::vector<bool> CLevelStaticBatch::Compile(quarn::scene::CSceneManager& scene, ISceneNode& parent,
                                             const std::vector<ISceneNode*>& sources) {
    Release();
    std::vector<bool> held(sources.size(), false);
    for (size_t i = 0; i < sources.size(); ++i)
        held[i] = sources[i] && !staysOutOfBatch(*sources[i]);

    // The sources' nodes draw through the scene they hang in: a parent
    // outside it joins the scene's root for the compile.
    ISceneNode* formerParent = parent.getParent();
    const bool borrowed = parent.getSceneManager() != &scene;
    if (borrowed) {
        if (formerParent)
            parent.remove();
        scene.getRootSceneNode()->addChild(&parent);
    }
    const bool culling = scene.isCullingEnabled();
    scene.setCullingEnabled(false);
    scene.getRootSceneNode()->updateAbsolutePosition(true);

    // Each pass leaves out the sources the last one could not take whole;
    // it ends when one takes all of its sources, so at most once per source.
    CBatchSceneNode* node = nullptr;
    for (;;) {
        ISceneNode::NodeArray list;
        for (size_t i = 0; i < sources.size(); ++i)
            if (held[i])
                list.push_back(sources[i]);
        if (list.empty())
            break;
        node = scene.compile(list, new CBatchSceneNode(-1), false, nullptr, nullptr,
                             quarn::core::vector3df(0.f, 0.f, 0.f));
        bool dropped = false;
        for (const ISceneNode* refused : node->getUncompiledNodes()) {
            for (size_t i = 0; i < sources.size(); ++i) {
                if (held[i] && isInSubtree(refused, *sources[i])) {
                    held[i] = false;
                    dropped = true;
                }
            }
        }
        if (!dropped)
            break;
        node->drop();
        node = nullptr;
    }
    scene.setCullingEnabled(culling);

    if (borrowed) {
        parent.remove();
        if (formerParent)
            formerParent->addChild(&parent);
    }
    const size_t count = size_t(std::count(held.begin(), held.end(), true));
    if (!node || count == 0) {
        if (node)
            node->drop();
        return held;
    }
    parent.addChild(node);
    m_node = node;
    CGameLog::log("Static batch: %u of %u static objects in %u segments", unsigned(count), unsigned(sources.size()),
                   unsigned(node->getBatchMesh()->getSegmentCount()));
    return held;
}

void CLevelStaticBatch::Release() {
    if (!m_node)
        return;
    if (m_node->getParent())
        m_node->remove();
    m_node->drop();
    m_node = nullptr;
}
