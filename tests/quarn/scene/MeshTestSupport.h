/*
 * Builds small position-only mesh buffers for the scene tests, packing the points into one vertex
 * buffer and wrapping it in a stream and a primitive description.
 */
#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace scene {
namespace test {

// A triangle-list mesh buffer over these positions, in one owned client
// buffer of the driver, drawing all of them.
inline boost::intrusive_ptr<CMeshBuffer> makePositionBuffer(video::IVideoDriver& driver,
                                                            const std::vector<core::vector3df>& points) {
    const u32 bytes = static_cast<u32>(points.size() * 12);
    // Allocates at least one byte, so an empty list still has memory behind its pointer while the
    // buffer's size stays 0.
    u8* data = new u8[bytes ? bytes : 1];
    for (size_t i = 0; i < points.size(); ++i) {
        // Going through three plain floats keeps the 12-byte layout independent of how vector3df
        // is laid out.
        const f32 xyz[3] = {points[i].X, points[i].Y, points[i].Z};
        std::memcpy(data + 12 * i, xyz, 12);
    }
    boost::intrusive_ptr<video::IBuffer> buffer = driver.createBuffer(video::EBT_VERTEX, video::EBU_STATIC, bytes, data, true);
    // Offset 0 and stride 12 have to match the packing in the loop above.
    const video::SVertexStream stream(buffer, 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 12);
    const u32 count = static_cast<u32>(points.size());
    return boost::intrusive_ptr<CMeshBuffer>(
        new CMeshBuffer(video::CVertexStreams::allocate(count, 1u << video::EVA_POSITION, 0, 1, &stream, 0),
                        video::CPrimitiveStream(0, 0, count, 0, count, video::EIT_16BIT, video::EPT_TRIANGLES)));
}

} // namespace test
} // namespace scene
} // namespace quarn
