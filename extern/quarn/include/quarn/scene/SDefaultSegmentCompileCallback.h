#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/driver/batching/ISegmentCompileCallback.h"

#include <vector>

namespace quarn {
namespace scene {

class CBatchSceneNode;
class CSceneManager;
class ISceneNode;

// The static compile's segment callback: every appended chunk becomes a
// segment of the batch node's mesh, in a batch opened by the first segment
// after a flush. Chunks the driver refuses are logged with the node they
// came from, which the batch node then lists as not compiled: that node
// stays in the scene and draws all its buffers, so once the lists are drawn
// the segments its other buffers made are switched off (each buffer draws
// in exactly one of the two). Lives on the stack of one compile.
struct SDefaultSegmentCompileCallback : public video::ISegmentCompileCallback {
    SDefaultSegmentCompileCallback(CBatchSceneNode* node, CSceneManager* manager,
                                   video::ISegmentCompileCallback* user)
        : batchNode(node), sceneManager(manager), userCallback(user), currentBatch(-1) {}

    // The mesh argument is ignored (the driver passes null): the batch node's
    // mesh is written. The user callback gets the mesh, the segment index as
    // its user pointer and the info with the scene manager set.
    void operator()(CBatchMesh* mesh, void* userPointer, const video::SCompileInfo& info) override;
    void onChunkRefused(const video::SCompileInfo& info, const char* reason) override;
    // Switches off the segments of the nodes the batch node lists as not
    // compiled; before the mesh is sorted, while segment slots are those
    // that addSegment gave.
    void leaveOutUncompiledNodes();

    CBatchSceneNode* batchNode;
    CSceneManager* sceneManager;
    video::ISegmentCompileCallback* userCallback;
    // -1 while no batch is open.
    s32 currentBatch;
    // The node drawn when each segment was made, by slot (only compared).
    std::vector<const ISceneNode*> segmentNodes;
};

} // namespace scene
} // namespace quarn
