#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/buffer/IBuffer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

// Where one attribute's values lie: the input record of
// CVertexStreams::setupStreams, one per stream of the set, in stream order.
struct SVertexStreamData {
    boost::intrusive_ptr<IBuffer> buffer;
    u32 offset = 0;
    E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType = EVAVT_FLOAT;
    u16 componentCount = 0;
    u16 stride = 0;
};

} // namespace video
} // namespace quarn
