#pragma once

// Batch meshes for the batch mesh, node and archive tests: indexed position
// buffers in owned client memory, segments of quads laid out along x, and a
// reader of the triangles a segment's indices name.

#include "quarn/core/vector3d.h"
#include "quarn/scene/CBatchMesh.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace scene {
namespace test {

// Positions (float x3) and 16-bit triangle indices, each in an owned client
// buffer of the driver.
inline boost::intrusive_ptr<CMeshBuffer> makeIndexedBuffer(video::IVideoDriver& driver,
                                                           const std::vector<core::vector3df>& points,
                                                           const std::vector<u16>& indices) {
    const u32 bytes = static_cast<u32>(points.size() * 12);
    u8* data = new u8[bytes ? bytes : 1];
    for (size_t i = 0; i < points.size(); ++i) {
        const f32 xyz[3] = {points[i].X, points[i].Y, points[i].Z};
        std::memcpy(data + 12 * i, xyz, 12);
    }
    const u8 client = video::IBuffer::USAGE_CLIENT_MEMORY;
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver.createBuffer(video::EBT_VERTEX, static_cast<video::E_BUFFER_USAGE>(client), bytes, data, true);
    u8* indexData = new u8[indices.size() * 2 + 1];
    std::memcpy(indexData, indices.data(), indices.size() * 2);
    boost::intrusive_ptr<video::IBuffer> indexBuffer = driver.createBuffer(
        video::EBT_INDEX, static_cast<video::E_BUFFER_USAGE>(client), static_cast<u32>(indices.size() * 2), indexData,
        true);
    const video::SVertexStream stream(vertices, 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 12);
    const u32 count = static_cast<u32>(points.size());
    return boost::intrusive_ptr<CMeshBuffer>(
        new CMeshBuffer(video::CVertexStreams::allocate(count, 1u << video::EVA_POSITION, 0, 1, &stream, 0),
                        video::CPrimitiveStream(indexBuffer, 0, static_cast<u32>(indices.size()), 0, count,
                                                video::EIT_16BIT, video::EPT_TRIANGLES)));
}

// Batch geometry of one quad (two triangles, four vertices) per segment, the
// k-th centred at (x[k], y[k], z[k]), half-size 1.
struct SQuadBatch {
    std::vector<core::vector3df> points;
    std::vector<u16> indices;

    void addQuad(const core::vector3df& centre) {
        const u16 base = static_cast<u16>(points.size());
        points.push_back(centre + core::vector3df(-1, -1, 0));
        points.push_back(centre + core::vector3df(1, -1, 0));
        points.push_back(centre + core::vector3df(-1, 1, 0));
        points.push_back(centre + core::vector3df(1, 1, 0));
        const u16 quad[6] = {0, 1, 2, 2, 1, 3};
        for (u16 i : quad)
            indices.push_back(static_cast<u16>(base + i));
    }
};

// Appends a batch of one quad segment per centre; the batch's position.
inline u32 addQuadBatch(CBatchMesh& mesh, video::IVideoDriver& driver, const std::vector<core::vector3df>& centres,
                        const boost::intrusive_ptr<video::CMaterial>& material, s16 layer = 0) {
    const u32 batch = mesh.addBatch();
    SQuadBatch geometry;
    for (const core::vector3df& c : centres) {
        geometry.addQuad(c);
        mesh.addSegment(4, 6, layer);
    }
    mesh.setBuffer(batch, makeIndexedBuffer(driver, geometry.points, geometry.indices), material);
    return batch;
}

// The positions of the triangles of indices first .. end - 1 of a batch, in order.
inline std::vector<core::vector3df> trianglePositions(const CMeshBuffer& buffer, u32 first, u32 end) {
    const video::SVertexStream& positions = *buffer.getVertexStreams()->begin();
    const u8* vertices = static_cast<const u8*>(positions.getBuffer()->getData());
    const u8* indexBytes = static_cast<const u8*>(buffer.getPrimitiveStream().getIndexBuffer()->getData());
    std::vector<core::vector3df> out;
    for (u32 i = first; i < end; ++i) {
        u16 index;
        std::memcpy(&index, indexBytes + 2 * i, 2);
        f32 xyz[3];
        std::memcpy(xyz, vertices + positions.getOffset() + size_t(index) * positions.getStride(), 12);
        out.push_back(core::vector3df(xyz[0], xyz[1], xyz[2]));
    }
    return out;
}

} // namespace test
} // namespace scene
} // namespace quarn
