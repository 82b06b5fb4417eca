// Static compilation of the scene manager: chosen subtrees are drawn once
// into the batch-recording driver, which bakes every draw in world space into
// large append buffers; the two default callbacks turn each appended chunk
// into a segment and each filled buffer into a batch of the batch node's
// mesh. While compiling, every registration goes to the solid list (and the
// mesh nodes register once and draw all their buffers), so draws arrive in
// the solid order (layer, then material) and equal materials one after the
// other. Nothing is culled: the caller switches culling off, and the compile
// walk makes no test of its own.
#include "quarn/scene/CSceneManager.h"

#include "quarn/core/Printer.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/SDefaultEndOfBatchCallback.h"
#include "quarn/scene/SDefaultSegmentCompileCallback.h"
#include "quarn/video/driver/batching/CBatchDriver.h"

namespace quarn {
namespace scene {

CBatchSceneNode* CSceneManager::compile(const ISceneNode::NodeArray& nodes, CBatchSceneNode* batchNode,
                                        bool deferPostCompile, video::ISegmentCompileCallback* segmentCallback,
                                        video::ISplitSegmentChoiceCallback* splitChoice,
                                        const core::vector3df& cellSize) {
    if (m_batchDriver)
        m_batchDriver->setGridClustering(cellSize);
    return compileInternal(&nodes, 0, batchNode, deferPostCompile, segmentCallback, splitChoice);
}

CBatchSceneNode* CSceneManager::compile(const ISceneNode::NodeArray& nodes, CBatchSceneNode* batchNode,
                                        bool deferPostCompile, video::ISegmentCompileCallback* segmentCallback,
                                        video::ISplitSegmentChoiceCallback* splitChoice, u32 clusterBytes) {
    if (m_batchDriver)
        m_batchDriver->setSizeClustering(clusterBytes);
    return compileInternal(&nodes, 0, batchNode, deferPostCompile, segmentCallback, splitChoice);
}

CBatchSceneNode* CSceneManager::compile(ISceneNode* root, CBatchSceneNode* batchNode, bool deferPostCompile,
                                        video::ISegmentCompileCallback* segmentCallback,
                                        video::ISplitSegmentChoiceCallback* splitChoice,
                                        const core::vector3df& cellSize) {
    if (m_batchDriver)
        m_batchDriver->setGridClustering(cellSize);
    return compileInternal(0, root, batchNode, deferPostCompile, segmentCallback, splitChoice);
}

CBatchSceneNode* CSceneManager::compile(ISceneNode* root, CBatchSceneNode* batchNode, bool deferPostCompile,
                                        video::ISegmentCompileCallback* segmentCallback,
                                        video::ISplitSegmentChoiceCallback* splitChoice, u32 clusterBytes) {
    if (m_batchDriver)
        m_batchDriver->setSizeClustering(clusterBytes);
    return compileInternal(0, root, batchNode, deferPostCompile, segmentCallback, splitChoice);
}

CBatchSceneNode* CSceneManager::compileInternal(const ISceneNode::NodeArray* nodes, ISceneNode* root,
                                                CBatchSceneNode* batchNode, bool deferPostCompile,
                                                video::ISegmentCompileCallback* segmentCallback,
                                                video::ISplitSegmentChoiceCallback* splitChoice) {
    if (!batchNode)
        batchNode = new CBatchSceneNode(-1);
    if (!m_batchDriver || !m_videoDriver) {
        os::Printer::log("Static batch: a scene manager without a video driver compiles nothing", ELL_ERROR);
        return batchNode;
    }
    SDefaultSegmentCompileCallback segments(batchNode, this, segmentCallback);
    SDefaultEndOfBatchCallback batches(batchNode, &segments, m_videoDriver);
    m_batchDriver->setEndOfBatchCallback(&batches);
    m_batchDriver->setSegmentCallback(&segments);
    m_batchDriver->setSplitChoiceCallback(splitChoice);
    m_batchDriver->beginRecording();
    drawInit(m_batchDriver);

    // The flag stays set while the lists are drawn: mesh nodes then draw
    // every buffer in the one call they registered for.
    const bool wasCompiling = m_compiling;
    m_compiling = true;
    if (nodes)
        registerSceneNodesCompile(*nodes);
    else
        registerSceneNodesCompile(root);
    renderLists(m_batchDriver);
    m_compiling = wasCompiling;
    m_currentPass = ESNRP_NONE;

    m_batchDriver->flush();
    batches.finalize();
    segments.leaveOutUncompiledNodes();
    batchNode->setup(deferPostCompile, m_videoDriver);
    m_currentDriver = m_videoDriver;
    m_batchDriver->endRecording();
    return batchNode;
}

void CSceneManager::registerSceneNodesCompile(ISceneNode* root) {
    if (!root)
        root = m_root;
    root->grab();
    registerSubtree(root, false);
    root->drop();
}

void CSceneManager::registerSceneNodesCompile(const ISceneNode::NodeArray& nodes) {
    for (ISceneNode* node : nodes)
        registerSceneNodesCompile(node);
}

} // namespace scene
} // namespace quarn
