/*
 * Records every compiled chunk as a segment of the current batch and remembers which scene node it
 * came from. Refused chunks put their node on the batch node's uncompiled list, and
 * leaveOutUncompiledNodes later disables the segments such nodes already have. It therefore has to
 * run after compiling, when both the list and segmentNodes are filled.
 */
#include "quarn/scene/SDefaultSegmentCompileCallback.h"

#include "quarn/core/Printer.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"

#include <algorithm>
#include <cstdint>

namespace quarn {
namespace scene {

void SDefaultSegmentCompileCallback::operator()(CBatchMesh*, void*, const video::SCompileInfo& info) {
    CBatchMesh& mesh = *batchNode->getBatchMesh();
    // A batch is opened only when its first segment arrives; later segments join it until
    // currentBatch is set back to -1.
    if (currentBatch == -1)
        currentBatch = static_cast<s32>(mesh.addBatch());
    const video::CPrimitiveStream& primitives = *info.primitiveStream;
    const u16 vertexCount = static_cast<u16>(primitives.getVertexEnd() - primitives.getVertexStart());
    ISceneNode* node = sceneManager->getCurrentRenderedNode();
    const s16 layer = static_cast<s16>(node ? node->getRenderingLayer() : 0);
    // Three indices are reserved per primitive, so a chunk of 12 triangles takes 36.
    const u32 segment = mesh.addSegment(vertexCount, 3 * primitives.getPrimitiveCount(), layer);
    // Slots skipped by the resize hold null, which leaveOutUncompiledNodes passes over.
    if (segmentNodes.size() <= segment)
        segmentNodes.resize(size_t(segment) + 1, 0);
    segmentNodes[segment] = node;
    if (info.meshBuffer && (info.meshBuffer->getFlag() & CMeshBuffer::FLAG_APPENDED) && node)
        mesh.setSegmentSource(segment, const_cast<CMeshBuffer*>(info.meshBuffer),
                              const_cast<core::aabbox3df*>(&node->getBoundingBox()));
    if (!userCallback)
        return;
    // The info is const, so the scene manager is filled in on a copy; the segment number travels
    // in the pointer argument and is not an address.
    video::SCompileInfo copy = info;
    copy.sceneManager = sceneManager;
    (*userCallback)(&mesh, reinterpret_cast<void*>(static_cast<uintptr_t>(segment)), copy);
}

void SDefaultSegmentCompileCallback::onChunkRefused(const video::SCompileInfo& info, const char* reason) {
    ISceneNode* node = sceneManager->getCurrentRenderedNode();
    const u32 primitives = info.primitiveStream ? info.primitiveStream->getPrimitiveCount() : 0;
    if (node) {
        os::Printer::logf(ELL_ERROR, "Static batch: %u primitives of node \"%s\" (id %d) not batched: %s; the node "
                                     "must stay in the scene",
                          primitives, node->getName() ? node->getName() : "", node->getID(), reason);
        batchNode->addUncompiledNode(node);
    } else {
        os::Printer::logf(ELL_ERROR, "Static batch: %u primitives drawn outside a node not batched: %s", primitives,
                          reason);
    }
    if (userCallback) {
        video::SCompileInfo copy = info;
        copy.sceneManager = sceneManager;
        userCallback->onChunkRefused(copy, reason);
    }
}

// A node can have some chunks batched and another refused. As it then stays in the scene and draws
// itself whole, its batched segments are switched off to keep them from being drawn twice.
void SDefaultSegmentCompileCallback::leaveOutUncompiledNodes() {
    const ISceneNode::NodeArray& handedBack = batchNode->getUncompiledNodes();
    if (handedBack.empty())
        return;
    CBatchMesh& mesh = *batchNode->getBatchMesh();
    // The smaller count keeps the loop inside both the mesh's segments and the recorded nodes.
    const u32 count = std::min(mesh.getSegmentCount(), static_cast<u32>(segmentNodes.size()));
    for (u32 s = 0; s < count; ++s)
        if (segmentNodes[s] && std::find(handedBack.begin(), handedBack.end(), segmentNodes[s]) != handedBack.end())
            mesh.getSegment(s).enabled = 0;
}

} // namespace scene
} // namespace quarn
