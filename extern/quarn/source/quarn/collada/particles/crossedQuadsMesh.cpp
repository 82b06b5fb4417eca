/*
 * Builds a mesh of three unit squares that cross at the origin, one in each coordinate plane, each
 * stored twice with opposite normals. The index buffer comes from a constant table, while the
 * vertex buffer is sized from the stride that the stream setup returns. Position, normal, texture
 * coordinate and colour are then written vertex by vertex through put.
 */
#include "quarn/collada/particles/crossedQuadsMesh.h"

#include "quarn/core/SColor.h"
#include "quarn/core/vector2d.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

const u32 Attributes = 0x60003u;
// Six squares with four corners make 24 vertices; two triangles for each square make 6 * 6 = 36
// indices.
const u32 Vertices = 24, Indices = 36;

// The normal is held once and copied to all four vertices, so it is constant across the square.
struct SSquare {
    core::vector3df corners[4];
    core::vector3df normal;
};

// Each square's corners, then its normal; the second of each pair faces away.
const SSquare Squares[6] = {
    {{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}, {0, 0, 1}},
    {{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}, {0, 0, -1}},
    {{{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}, {0, 1, 0}},
    {{{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}, {0, -1, 0}},
    {{{0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}}, {1, 0, 0}},
    {{{0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}}, {-1, 0, 0}},
};

// Six entries for each quad, as two triangles sharing its first and third corners; the next quad's
// entries are 4 higher.
const u16 QuadIndices[Indices] = {0,  1,  2,  0,  2,  3,  4,  5,  6,  4,  6,  7,  8,  9,  10, 8,  10, 11,
                                  12, 13, 14, 12, 14, 15, 16, 17, 18, 16, 18, 19, 20, 21, 22, 20, 22, 23};

// Finds one attribute of one vertex in interleaved data: with offset 12 and stride 36, vertex 2 is
// at byte 84. The buffer must be mapped, and size must match what the stream holds, as nothing
// here checks it.
void put(u8* base, const video::SVertexStream* stream, u32 vertex, const void* value, std::size_t size) {
    std::memcpy(base + stream->getAddressOffset() + vertex * stream->getStride(), value, size);
}

} // namespace

boost::intrusive_ptr<scene::CMeshBuffer> createCrossedQuadsMesh(video::IVideoDriver* driver) {
    // No driver means no mesh: the caller gets a null pointer.
    if (!driver)
        return boost::intrusive_ptr<scene::CMeshBuffer>();
    const video::E_BUFFER_USAGE clientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);
    const boost::intrusive_ptr<video::IBuffer> indices =
        driver->createBuffer(video::EBT_INDEX, clientMemory, sizeof(QuadIndices), const_cast<u16*>(QuadIndices), false);
    const boost::intrusive_ptr<scene::CMeshBuffer> mesh(new scene::CMeshBuffer(
        video::CVertexStreams::allocate(Attributes),
        video::CPrimitiveStream(indices, 0, Indices, 0, Vertices, video::EIT_16BIT, video::EPT_TRIANGLES)));
    // Starts empty, since the stride needed for its size comes from setupStreams.
    const boost::intrusive_ptr<video::IBuffer> vertices = driver->createBuffer(video::EBT_VERTEX, clientMemory, 0, 0, true);
    video::CVertexStreams& streams = *mesh->getVertexStreams();
    const u16 stride = streams.setupStreams(vertices, Attributes);
    // With a stride of 36, for instance, this is 864 bytes, all zeroed at first.
    vertices->reset(stride * Vertices, new u8[stride * Vertices](), true);
    u8* base = static_cast<u8*>(vertices->map(video::EBMA_WRITE));
    if (base) {
        const core::vector2df uv[4] = {core::vector2df(0, 0), core::vector2df(0, 1), core::vector2df(1, 1),
                                       core::vector2df(1, 0)};
        const video::SColor white(255, 255, 255, 255);
        for (u32 q = 0; q < 6; ++q)
            for (u32 k = 0; k < 4; ++k) {
                // Vertices keep the order of Squares, which the index table relies on: corner 3 of
                // square 2 is vertex 11, and that quad's indices run from 8 to 11.
                const u32 v = 4 * q + k;
                put(base, streams.getStream(video::EVA_POSITION), v, &Squares[q].corners[k], sizeof(core::vector3df));
                put(base, streams.getStream(video::EVA_NORMAL), v, &Squares[q].normal, sizeof(core::vector3df));
                // All squares use the same four coordinates, so each one spans the whole texture.
                put(base, streams.getStream(video::EVA_TEXCOORD0), v, &uv[k], sizeof(core::vector2df));
                put(base, streams.getStream(video::EVA_COLOR0), v, &white, sizeof(white));
            }
        vertices->unmap();
    }
    streams.setVertexCount(Vertices);
    return mesh;
}

} // namespace collada
} // namespace quarn
