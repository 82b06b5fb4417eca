#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/IBuffer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace collada {

// One primitive group of an asset mesh: its indices and which source stream
// of the mesh feeds each vertex attribute.
struct SMeshBuffer {
    // Kinds of primitives a group holds.
    enum E_PRIMITIVE_KIND { EPK_TRIANGLES = 0, EPK_TRIANGLE_STRIPS, EPK_LINES, EPK_LINE_STRIPS, EPK_LINE_LOOPS, EPK_COUNT };

    // Slots of the source table, in the asset's order.
    enum E_SOURCE {
        ES_POSITION = 0,
        ES_NORMAL,
        ES_COLOR0,
        ES_COLOR1,
        ES_TEXCOORD0,
        ES_TEXCOORD1,
        ES_TEXCOORD2,
        ES_TEXCOORD3,
        ES_BINORMAL0,
        ES_BINORMAL1,
        ES_BINORMAL2,
        ES_BINORMAL3,
        ES_TANGENT0,
        ES_TANGENT1,
        ES_TANGENT2,
        ES_TANGENT3,
        ES_SKIN_WEIGHTS,
        ES_SKIN_INDICES,
        ES_COUNT
    };
    static constexpr s8 NO_SOURCE = -1;

    SMeshBuffer() {
        for (s8& source : sources)
            source = NO_SOURCE;
    }

    u32 primitiveKind = EPK_TRIANGLES;
    // Source stream index per E_SOURCE slot, NO_SOURCE when absent.
    s8 sources[ES_COUNT];
    u32 lowestIndex = 0;
    u32 highestIndex = 0;
    u32 indexCount = 0;
    // 16-bit indices when highestIndex is below 65,536, else 32-bit ones.
    void* indices = 0;
    // Made by the first mesh buffer built from this group, shared by the rest.
    boost::intrusive_ptr<video::IBuffer> indexBuffer;
};

} // namespace collada
} // namespace quarn
