#pragma once

#include "quarn/collada/records/SMeshBuffer.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace collada {

// The vertex data of an asset mesh and its primitive groups. The data blocks
// belong to the asset; buffers made from them borrow them, so whoever builds
// engine buffers from these records keeps the asset alive as long as those
// buffers may be read.
struct SMesh {
    // A stored value v stands for v * scale + offset.
    struct SDequantization {
        f32 scale[3];
        f32 offset[3];
    };

    // One source stream inside the interleaved block.
    struct SInterleavedStream {
        u32 offset = 0;
        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType = video::EVAVT_FLOAT;
        u16 componentCount = 0;
        // Null when the values are stored as they are.
        const SDequantization* dequantization = 0;
    };

    // All vertex data in one block, vertexCount vertices of stride bytes.
    struct SInterleaved {
        u16 stride = 0;
        const SInterleavedStream* streams = 0;
        u32 streamCount = 0;
        void* data = 0;
        // Made by the first mesh buffer built from the mesh.
        boost::intrusive_ptr<video::IBuffer> buffer;
    };

    // One source stream of its own; valueCount counts single components.
    struct SStream {
        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType = video::EVAVT_FLOAT;
        u16 componentCount = 0;
        u32 valueCount = 0;
        void* data = 0;
        boost::intrusive_ptr<video::IBuffer> buffer;
    };

    bool isInterleaved = false;
    u32 vertexCount = 0;
    // Read when isInterleaved.
    SInterleaved interleaved;
    // Read otherwise.
    SStream* streams = 0;
    u32 streamCount = 0;
    SMeshBuffer* groups = 0;
    u32 groupCount = 0;
};

} // namespace collada
} // namespace quarn
