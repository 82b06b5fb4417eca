#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/driver/batching/IEndOfBatchCallback.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <boost/intrusive_ptr.hpp>

#include <map>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace scene {

class CBatchSceneNode;
struct SDefaultSegmentCompileCallback;

// What the end-of-batch callback keeps of one finished batch until finalize.
struct SBatchConfig {
    // A clone of the batch material under a generated name.
    boost::intrusive_ptr<video::CMaterial> material;
    // The first pass's state of the batch material's technique at the flush.
    video::detail::renderpass::SRenderState passRenderState;
    video::detail::material::SRenderState materialRenderState;
    // The batch's own copy of the vertices and indices.
    boost::intrusive_ptr<CMeshBuffer> meshBuffer;
};

// The static compile's end-of-batch callback: each emptied append buffer is
// copied into a mesh buffer of the real driver and kept with a clone of its
// batch material; finalize then gives every batch its own one-pass renderer
// (the batch material's renderer is the baker's, shared and changed from
// batch to batch) and hands the buffers to the batch node's mesh. Lives on
// the stack of one compile.
struct SDefaultEndOfBatchCallback : public video::IEndOfBatchCallback {
    SDefaultEndOfBatchCallback(CBatchSceneNode* node, SDefaultSegmentCompileCallback* segments,
                               video::IVideoDriver* driver)
        : batchNode(node), segmentCallback(segments), videoDriver(driver) {}

    void operator()(const video::CAppendMeshBuffer& buffer, const boost::intrusive_ptr<video::CMaterial>& material) override;
    // Once, after the last flush.
    void finalize();

    CBatchSceneNode* batchNode;
    SDefaultSegmentCompileCallback* segmentCallback;
    // The scene manager's own driver, not the recording one.
    video::IVideoDriver* videoDriver;
    // Batch index to its config, in ascending index.
    std::map<u32, SBatchConfig> configs;
};

} // namespace scene
} // namespace quarn
