#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/driver/batching/ISegmentCompileCallback.h"

namespace quarn {
namespace scene {

class CBatchSceneNode;
class CSceneManager;

// The static compile's segment callback: every appended chunk becomes a
// segment of the batch node's mesh, in a batch opened by the first segment
// after a flush. Chunks the driver refuses are logged with the node they
// came from, which the batch node then lists as not compiled. Lives on the
// stack of one compile.
struct SDefaultSegmentCompileCallback : public video::ISegmentCompileCallback {
    SDefaultSegmentCompileCallback(CBatchSceneNode* node, CSceneManager* manager,
                                   video::ISegmentCompileCallback* user)
        : batchNode(node), sceneManager(manager), userCallback(user), currentBatch(-1) {}

    // The mesh argument is ignored (the driver passes null): the batch node's
    // mesh is written. The user callback gets the mesh, the segment index as
    // its user pointer and the info with the scene manager set.
    void operator()(CBatchMesh* mesh, void* userPointer, const video::SCompileInfo& info) override;
    void onChunkRefused(const video::SCompileInfo& info, const char* reason) override;

    CBatchSceneNode* batchNode;
    CSceneManager* sceneManager;
    video::ISegmentCompileCallback* userCallback;
    // -1 while no batch is open.
    s32 currentBatch;
};

} // namespace scene
} // namespace quarn
