#pragma once

#include "quarn/video/buffer/CVertexStreams.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {
class CMeshBuffer;
class CSceneManager;
} // namespace scene
namespace video {
class CPrimitiveStream;

// What the batch-recording driver knows of the chunk of geometry it is
// appending, handed to the compile callbacks for the length of one call.
struct SCompileInfo {
    boost::intrusive_ptr<const CVertexStreams> vertexStreams;
    // Valid during the call only.
    const CPrimitiveStream* primitiveStream = nullptr;
    // The mesh buffer the drawing node passed with the draw (may be null);
    // not counted, since the driver sits below the scene: valid during the
    // call, like the primitive stream.
    const scene::CMeshBuffer* meshBuffer = nullptr;
    // Set only in the copy the compile's segment callback hands on to the
    // caller's callback.
    scene::CSceneManager* sceneManager = nullptr;
};

} // namespace video
} // namespace quarn
