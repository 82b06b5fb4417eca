// The procedural shapes. Each creator sizes one mesh buffer (an interleaved
// client-memory vertex buffer laid out by the stream set's defaults and a
// 16-bit index buffer), fills it through a writer that knows where each
// written attribute sits in a vertex, and wraps it in a mesh with its box.
// Vertex counts are checked before anything is allocated: 16-bit indices
// reach 65,536 vertices, and a larger request is refused rather than left to
// wrap its indices.
#include "quarn/scene/geometryCreators.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <cmath>
#include <cstring>

namespace quarn {
namespace scene {

namespace {

using core::vector3df;
using video::SColor;

const u64 MaxVertices = 65536;
const f32 TwoPi = 6.2831855f;
const f32 Pi = 3.1415927f;
const f64 InversePi = 0.3183098861837907;
const SColor White(255, 255, 255, 255);
const SColor SphereColor(255, 255, 255, 100);

// Callers divide by the result and subtract from multiples of it, so a count of 0 would give
// infinite steps and indices that wrap below zero.
u32 atLeastOne(u32 count) { return count ? count : 1; }

// Takes the count in 64 bits so that callers can add it up without wrapping: a cone of 2^31 steps
// needs 2^32 + 2 vertices, which 32 bits would show as 2. Exactly 65,536 passes, since the last
// index is then 65,535. On false the creators return null.
bool fitsIndices(const char* shape, u64 vertices) {
    if (vertices <= MaxVertices)
        return true;
    os::Printer::logf(ELL_ERROR, "%s of %llu vertices refused: 16-bit indices reach %llu", shape,
                      static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(MaxVertices));
    return false;
}

// A zero vector comes back unchanged, because dividing by its length would put NaN into the
// normal. This happens for rim points when the radius is 0 and for triangles whose points lie on
// one line.
vector3df unitOrZero(vector3df v) {
    const f32 length = v.getLength();
    return length == 0 ? v : v / length;
}

// A mesh buffer of vertexCount vertices and indexCount 16-bit indices,
// both in newly allocated client memory the buffers own.
boost::intrusive_ptr<CMeshBuffer> createMeshBuffer(u32 mask, video::IVideoDriver* driver, u32 vertexCount,
                                                   u32 indexCount) {
    const video::E_BUFFER_USAGE clientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);
    u8* indices = new (__FILE__, __LINE__, "quarn") u8[2 * indexCount];
    boost::intrusive_ptr<video::IBuffer> indexBuffer =
        driver->createBuffer(video::EBT_INDEX, clientMemory, 2 * indexCount, indices, true);
    boost::intrusive_ptr<CMeshBuffer> buffer(
        new CMeshBuffer(video::CVertexStreams::allocate(mask),
                        video::CPrimitiveStream(indexBuffer, 0, indexCount, 0, vertexCount, video::EIT_16BIT,
                                                video::EPT_TRIANGLES)));
    // The vertex buffer starts empty because the size of a vertex is known only once setupStreams
    // has laid out the attributes. The storage of vertexCount * stride bytes follows through
    // reset. Neither array is filled here, so contents are undefined until the writers have run.
    boost::intrusive_ptr<video::IBuffer> vertices = driver->createBuffer(video::EBT_VERTEX, clientMemory, 0, 0, true);
    video::CVertexStreams& streams = *buffer->getVertexStreams();
    const u32 stride = streams.setupStreams(vertices, 0xFFFFFFFFu);
    streams.setVertexCount(vertexCount);
    vertices->reset(vertexCount * stride, new (__FILE__, __LINE__, "quarn") u8[vertexCount * stride], true);
    return buffer;
}

// Writes the four filled attributes of a mesh buffer's vertices, skipping
// those the buffer does not have, for the life of one mapping.
class CVertexWriter {
public:
    // Takes the buffer and the stride from the first stream and uses them for every attribute,
    // which holds only while the attributes are interleaved in one buffer, as createMeshBuffer
    // sets them up.
    CVertexWriter(const CMeshBuffer& buffer, video::E_BUFFER_MAP_ACCESS access)
        : m_streams(*buffer.getVertexStreams()), m_map(m_streams.begin()->getBuffer(), access),
          m_stride(m_streams.begin()->getStride()), m_position(offsetOf(video::EVA_POSITION)),
          m_texCoord(offsetOf(video::EVA_TEXCOORD0)), m_normal(offsetOf(video::EVA_NORMAL)),
          m_color(offsetOf(video::EVA_COLOR0)) {}

    bool hasTexCoord() const { return m_texCoord >= 0; }
    bool hasNormal() const { return m_normal >= 0; }

    // Copies 12 bytes starting at X, so it relies on X, Y and Z being three consecutive floats.
    // The same goes for normal and getPosition.
    void position(u32 i, const vector3df& p) const { put(i, m_position, &p.X, 12); }
    void normal(u32 i, const vector3df& n) const { put(i, m_normal, &n.X, 12); }
    void texCoord(u32 i, f32 u, f32 v) const {
        const f32 uv[2] = {u, v};
        put(i, m_texCoord, uv, 8);
    }
    // Overwrites the first texture coordinate only and leaves v as it was, which is what the
    // sphere's seam needs after copying a whole vertex.
    void u(u32 i, f32 value) const { put(i, m_texCoord, &value, 4); }
    void color(u32 i, const SColor& c) const {
        // The bytes are laid out as red, green, blue, alpha one by one, so the result does not
        // depend on how SColor packs its channels or on byte order.
        const u8 rgba[4] = {static_cast<u8>(c.getRed()), static_cast<u8>(c.getGreen()), static_cast<u8>(c.getBlue()),
                            static_cast<u8>(c.getAlpha())};
        put(i, m_color, rgba, 4);
    }
    // Unlike put, this does not test the offset: the buffer must have positions.
    vector3df getPosition(u32 i) const {
        vector3df p;
        std::memcpy(&p.X, vertex(i) + m_position, 12);
        return p;
    }
    // Gives 0 when there are no texture coordinates, so the sphere can read the ring above without
    // checking; the value it then writes is dropped by put.
    f32 getU(u32 i) const {
        f32 value = 0;
        if (hasTexCoord())
            std::memcpy(&value, vertex(i) + m_texCoord, 4);
        return value;
    }
    // Moves the full stride, so attributes this class has no setter for are carried along too.
    void copyVertex(u32 from, u32 to) const { std::memmove(vertex(to), vertex(from), m_stride); }
    void vertex(u32 i, const vector3df& p, const vector3df& n, const SColor& c) const {
        position(i, p);
        normal(i, n);
        color(i, c);
    }

private:
    // Returns -1 for an attribute without a stream or a buffer. Zero cannot serve as the mark,
    // since it is the valid offset of whichever attribute comes first in the vertex.
    s32 offsetOf(u32 attribute) const {
        const video::SVertexStream* stream = m_streams.getStream(attribute);
        return stream != m_streams.end() && stream->getBuffer() ? static_cast<s32>(stream->getOffset()) : -1;
    }
    u8* vertex(u32 i) const { return m_map.get() + static_cast<std::size_t>(i) * m_stride; }
    // The one place where a missing attribute is skipped on writing. Creators can therefore write
    // positions, normals, colours and texture coordinates without looking at the attribute mask.
    void put(u32 i, s32 offset, const void* value, u32 bytes) const {
        if (offset >= 0)
            std::memcpy(vertex(i) + offset, value, bytes);
    }

    // Must stay declared before the other members: they are initialised in declaration order, and
    // the mapping, the stride and offsetOf all read m_streams.
    const video::CVertexStreams& m_streams;
    video::SMapBufferWrite<u8> m_map;
    u32 m_stride;
    s32 m_position;
    s32 m_texCoord;
    s32 m_normal;
    s32 m_color;
};

// Appends triangles to a mesh buffer's index buffer for one mapping.
class CIndexWriter {
public:
    CIndexWriter(const CMeshBuffer& buffer, video::E_BUFFER_MAP_ACCESS access)
        : m_map(buffer.getPrimitiveStream().getIndexBuffer(), access), m_next(0) {}
    // There is no bounds check, so a creator's calls must add up to the index count it gave
    // createMeshBuffer. The narrowing to 16 bits loses nothing as long as the vertex count was
    // limited beforehand.
    void triangle(u32 a, u32 b, u32 c) {
        m_map[m_next++] = static_cast<u16>(a);
        m_map[m_next++] = static_cast<u16>(b);
        m_map[m_next++] = static_cast<u16>(c);
    }
    // Lets the hill plane read its triangles back while the mapping is still open.
    const u16* get() const { return m_map.get(); }

private:
    video::SMapBufferWrite<u16> m_map;
    u32 m_next;
};

// The creators call this after the block holding their writers has closed, so the mappings have
// ended by then. The box is recalculated after the buffer is added, so that it can take the buffer
// in.
boost::intrusive_ptr<CMesh> meshOf(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                   const boost::intrusive_ptr<video::CMaterial>& material = 0,
                                   const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map = 0) {
    boost::intrusive_ptr<CMesh> mesh(new CMesh());
    mesh->addMeshBuffer(buffer, material, map);
    mesh->recalculateBoundingBox();
    return mesh;
}

struct SShapeVertex {
    f32 x, y, z;
    f32 u, v;
};

// A unit square around the origin in the XZ plane; createPlaneMesh scales it, so its size is the
// full edge length. The two triangles share the diagonal from vertex 0 to vertex 2.
const SShapeVertex PlaneVertices[4] = {
    {-0.5f, 0, -0.5f, 1, 1}, {0.5f, 0, -0.5f, 1, 0}, {0.5f, 0, 0.5f, 0, 0}, {-0.5f, 0, 0.5f, 0, 1}};
const u16 PlaneIndices[6] = {0, 2, 1, 0, 3, 2};

// Each face has four corners of its own instead of sharing the cube's eight, because a corner
// needs a different normal on each of the three faces that meet there. The corners go round the
// face in order, so 0-1-2 and 0-2-3 cover it and face outwards.
struct SCubeFace {
    vector3df normal;
    vector3df corners[4];
};
const SCubeFace CubeFaces[6] = {
    {{0, 0, -1}, {{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}},
    {{1, 0, 0}, {{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}},
    {{0, 0, 1}, {{0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}},
    {{-1, 0, 0}, {{-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}}},
    {{0, 1, 0}, {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}}},
    {{0, -1, 0}, {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}},
};
const f32 FaceTexCoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};

// The sphere's counts after clamping: segments S, rings R, and the pitch P
// (vertices per ring, the seam included).
struct SSphereCounts {
    u32 segments;
    u32 rings;
    u32 pitch;
};

SSphereCounts clampSphere(u32 segments, u32 rings) {
    const u32 MaxQuads = 32767;
    SSphereCounts c = {segments < 2 ? 2 : segments, rings < 2 ? 2 : rings, 0};
    // The product leaves out the seam and the poles, yet a request that passes still fits: 2
    // segments by 16,383 rings is 32,766 quads and takes 16,383 * 3 + 2 = 49,151 vertices.
    if (static_cast<u64>(c.segments) * c.rings > MaxQuads) {
        if (c.segments > c.rings) {
            // The larger count is the one cut. 300 segments by 200 rings give a pitch of 32767 /
            // 200 = 163 and so 162 segments; 200 by 300 keep the segments and get 32767 / 201 =
            // 163 rings.
            c.pitch = MaxQuads / c.rings;
            c.segments = c.pitch - 1;
        } else {
            c.rings = MaxQuads / (c.segments + 1);
            c.pitch = c.segments + 1;
        }
    } else {
        c.pitch = c.segments + 1;
    }
    // Cutting one count alone cannot fit a request where both are large: it
    // would leave fewer than two segments or rings, and the index formulas
    // would run below zero. Two on the short side then bound the long one.
    if (c.segments < 2) {
        // For example, 20,000 segments by 15,000 rings first give a pitch of 2 and one segment;
        // this makes it 2 segments, a pitch of 3 and 32767 / 3 = 10,922 rings.
        c.segments = 2;
        c.pitch = 3;
        c.rings = MaxQuads / c.pitch;
    } else if (c.rings < 2) {
        // For example, 100,000 by 100,000 first gives 0 rings; this makes it 2 rings with a pitch
        // of 16,383 and 16,382 segments.
        c.rings = 2;
        c.pitch = MaxQuads / 2;
        c.segments = c.pitch - 1;
    }
    return c;
}

// Joins neighbouring rings with S quads per band, then closes both ends with a fan of S triangles.
// That makes 6S(R - 1) + 6S = 6SR indices, the amount createSphereMesh allocates: 72 for 4
// segments and 3 rings. Vertex numbers must match the layout of sphereVertices: ring y starts at y
// * P, and the two poles follow the last ring.
void sphereIndices(CIndexWriter& out, const SSphereCounts& c) {
    const u32 S = c.segments, R = c.rings, P = c.pitch;
    for (u32 p = 0; p + 1 < R; ++p) {
        const u32 level = p * P;
        for (u32 k = 0; k + 1 < S; ++k) {
            const u32 i = level + k;
            out.triangle(i + P, i, i + 1);
            out.triangle(i + P, i + 1, i + 1 + P);
        }
        out.triangle(level + S - 1 + P, level + S - 1, level + S);
        out.triangle(level + S - 1 + P, level + S, level + S + P);
    }
    const u32 top = R * P, bottom = top + 1, last = (R - 1) * P;
    for (u32 k = 0; k + 1 < S; ++k) {
        out.triangle(top, k + 1, k);
        out.triangle(last + k, last + k + 1, bottom);
    }
    out.triangle(top, S, S - 1);
    out.triangle(last + S - 1, last, bottom);
}

void sphereVertices(const CVertexWriter& out, const SSphereCounts& c, f32 radius) {
    const f32 angleX = TwoPi / c.segments;
    const f32 angleY = Pi / c.rings;
    f64 ay = 0;
    for (u32 y = 0; y < c.rings; ++y) {
        // The angle advances before the ring is built, so ring 0 lies one step below the top pole,
        // which has a vertex of its own. With 4 rings that step is 45 degrees.
        ay += angleY;
        const f64 sinay = std::sin(ay);
        f64 axz = 0;
        for (u32 xz = 0; xz < c.segments; ++xz) {
            const u32 i = y * c.pitch + xz;
            const vector3df p(static_cast<f32>(radius * std::cos(axz) * sinay), static_cast<f32>(radius * std::cos(ay)),
                              static_cast<f32>(radius * std::sin(axz) * sinay));
            const vector3df n = unitOrZero(p);
            out.vertex(i, p, n, SphereColor);
            f32 u;
            if (y == 0) {
                // Here the ring is so close to the pole that sinay is almost zero, so u is fixed
                // at the middle instead of being divided out.
                if (n.Y == 1 || n.Y == -1) {
                    u = 0.5f;
                } else {
                    f64 cosine = n.X / sinay;
                    // Rounding can push the quotient slightly past 1, where acos would return NaN.
                    cosine = cosine < -1 ? -1 : (cosine > 1 ? 1 : cosine);
                    u = static_cast<f32>(std::acos(cosine) * 0.5 * InversePi);
                    // acos covers only half the circle, so u stops at 0.5 and the other half is
                    // mirrored. At 270 degrees the cosine is 0, which gives 0.25, and the negative
                    // Z turns it into 0.75.
                    if (n.Z < 0)
                        u = 1 - u;
                }
            } else {
                // Later rings take u from the vertex directly above, which keeps it constant down
                // a column. This needs the rings written from the top and a mapping that can be
                // read.
                u = out.getU(i - c.pitch);
            }
            out.texCoord(i, u, static_cast<f32>(ay * InversePi));
            axz += angleX;
        }
        // The seam vertex repeats the ring's first vertex but with u = 1 instead of 0. With 4
        // segments u runs 0, 0.25, 0.5, 0.75, 1; without the extra vertex the last quad would run
        // from 0.75 back to 0. The copy has to wait until the first vertex is complete.
        const u32 seam = y * c.pitch + c.segments;
        out.copyVertex(y * c.pitch, seam);
        out.u(seam, 1);
    }
    const u32 top = c.rings * c.pitch;
    out.vertex(top, vector3df(0, radius, 0), vector3df(0, 1, 0), SphereColor);
    out.texCoord(top, 0.5f, 0);
    out.vertex(top + 1, vector3df(0, -radius, 0), vector3df(0, -1, 0), SphereColor);
    out.texCoord(top + 1, 0.5f, 1);
}

// Points the hill plane's normals along (p2 - p0) x (p1 - p0) of each
// triangle; a shared vertex keeps its last triangle's.
void hillPlaneNormals(const CVertexWriter& out, const u16* indices, u32 indexCount) {
    for (u32 i = 0; i + 2 < indexCount; i += 3) {
        const vector3df p0 = out.getPosition(indices[i]);
        const vector3df p1 = out.getPosition(indices[i + 1]);
        const vector3df p2 = out.getPosition(indices[i + 2]);
        const vector3df n = unitOrZero((p2 - p0).crossProduct(p1 - p0));
        for (u32 k = 0; k < 3; ++k)
            out.normal(indices[i + k], n);
    }
}

} // namespace

boost::intrusive_ptr<CMesh> createPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size,
                                            const SColor& color) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 4, 6);
    {
        // The inner block ends both mappings before meshOf receives the buffer; the other creators
        // are built the same way.
        const CVertexWriter out(*buffer, video::EBMA_CLIENT_WRITE);
        for (u32 i = 0; i < 4; ++i) {
            const SShapeVertex& v = PlaneVertices[i];
            out.vertex(i, vector3df(v.x, v.y, v.z) * size, vector3df(0, 1, 0), color);
            out.texCoord(i, v.u, v.v);
        }
        CIndexWriter indices(*buffer, video::EBMA_CLIENT_WRITE);
        indices.triangle(PlaneIndices[0], PlaneIndices[1], PlaneIndices[2]);
        indices.triangle(PlaneIndices[3], PlaneIndices[4], PlaneIndices[5]);
    }
    return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> createCubeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 24, 36);
    {
        const CVertexWriter out(*buffer, video::EBMA_CLIENT_WRITE);
        CIndexWriter indices(*buffer, video::EBMA_CLIENT_WRITE);
        for (u32 f = 0; f < 6; ++f) {
            const u32 base = 4 * f;
            for (u32 k = 0; k < 4; ++k) {
                out.vertex(base + k, CubeFaces[f].corners[k] * size, CubeFaces[f].normal, White);
                out.texCoord(base + k, FaceTexCoords[k][0], FaceTexCoords[k][1]);
            }
            indices.triangle(base, base + 1, base + 2);
            indices.triangle(base, base + 2, base + 3);
        }
    }
    return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> createSphereMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                             u32 segments, u32 rings) {
    // Large requests are reduced here instead of being refused through fitsIndices, so the mesh
    // may have fewer segments or rings than asked for.
    const SSphereCounts c = clampSphere(segments, rings);
    const u32 vertexCount = c.rings * c.pitch + 2;
    const boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(attributeMask, driver, vertexCount, 6 * c.segments * c.rings);
    {
        CIndexWriter indices(*buffer, video::EBMA_WRITE);
        sphereIndices(indices, c);
        // The temporary writer lives until the end of this statement, and its mapping with it. It
        // needs read access because sphereVertices reads u back and copies vertices.
        sphereVertices(CVertexWriter(*buffer, video::EBMA_CLIENT_READ_WRITE), c, radius);
    }
    return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> createConeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius, f32 length,
                                           u32 tessellation, const SColor& topColor, const SColor& bottomColor,
                                           f32 oblique) {
    const u32 T = atLeastOne(tessellation);
    if (!fitsIndices("Cone", 2ull * T + 2))
        return 0;
    // Every tessellation step puts two vertices on the rim, so 8 steps give 16 rim vertices 22.5
    // degrees apart. N is the apex and N + 1 the centre of the base. Side and base take N
    // triangles each, hence 12T indices.
    const u32 N = 2 * T;
    const boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, N + 2, 12 * T);
    {
        const CVertexWriter out(*buffer, video::EBMA_CLIENT_READ_WRITE);
        const f32 step = TwoPi / T;
        for (u32 j = 0; j < T; ++j) {
            const f32 angles[2] = {j * step, j * step + step * 0.5f};
            for (u32 half = 0; half < 2; ++half) {
                const vector3df p(radius * std::cos(angles[half]), 0, radius * std::sin(angles[half]));
                out.vertex(2 * j + half, p, unitOrZero(p), topColor);
            }
        }
        // oblique slides the apex along X while the base stays centred on the origin, giving a
        // slanted cone.
        out.vertex(N, vector3df(oblique, length, 0), vector3df(0, 1, 0), topColor);
        out.vertex(N + 1, vector3df(0, 0, 0), vector3df(0, -1, 0), bottomColor);

        CIndexWriter indices(*buffer, video::EBMA_CLIENT_READ_WRITE);
        for (u32 k = 0; k + 1 < N; ++k)
            indices.triangle(k, N, k + 1);
        // The closing triangle is written apart from the loop because the rim has to return to
        // vertex 0; k + 1 would be N here, which is the apex.
        indices.triangle(N - 1, N, 0);
        for (u32 k = 0; k + 1 < N; ++k)
            indices.triangle(N + 1, k, k + 1);
        indices.triangle(N + 1, N - 1, 0);
    }
    return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> createCylinderMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                               f32 length, u32 tessellation, const SColor& color, bool closeTop,
                                               f32 oblique) {
    const u32 T = atLeastOne(tessellation);
    // The top centre is counted even when the top stays open, so the limit is the same either way:
    // 16,383 steps need 65,534 vertices and pass, 16,384 are refused.
    if (!fitsIndices("Cylinder", 4ull * T + 2))
        return 0;
    // Each step has four vertices: bottom and top at its start, then bottom and top half a step
    // on. Even numbers are therefore at the bottom and odd ones at the top, which the index loops
    // below rely on when they advance by 2. The 2T columns need 12T indices for the side and 6T
    // for each closed end.
    const u32 N = 4 * T;
    const boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(attributeMask, driver, N + (closeTop ? 2 : 1), closeTop ? 24 * T : 18 * T);
    {
        const CVertexWriter out(*buffer, video::EBMA_CLIENT_READ_WRITE);
        const f32 recip = 1.f / T;
        const f32 step = recip * TwoPi;
        f32 u = 0;
        for (u32 l = 0; l < T; ++l) {
            const f32 a = l * step;
            const f32 a2 = a + step * 0.5f;
            const vector3df points[4] = {
                {radius * std::cos(a), 0, radius * std::sin(a)},
                {radius * std::cos(a) + oblique, length, radius * std::sin(a)},
                {radius * std::cos(a2), 0, radius * std::sin(a2)},
                {radius * std::cos(a2) + oblique, length, radius * std::sin(a2)},
            };
            for (u32 k = 0; k < 4; ++k) {
                out.vertex(4 * l + k, points[k], unitOrZero(points[k]), color);
                // k & 1 is 0 for a bottom vertex and 1 for a top one, so v follows the height.
                // With T = 4 the columns lie at u = 0, 0.125, 0.25 and so on.
                out.texCoord(4 * l + k, k < 2 ? u : u + recip * 0.5f, static_cast<f32>(k & 1));
            }
            u += recip;
        }
        out.vertex(N, vector3df(0, 0, 0), vector3df(0, -1, 0), color);
        out.texCoord(N, 1, 1);
        if (closeTop) {
            out.vertex(N + 1, vector3df(oblique, length, 0), vector3df(0, 1, 0), color);
            out.texCoord(N + 1, 0, 0);
        }

        CIndexWriter indices(*buffer, video::EBMA_CLIENT_READ_WRITE);
        for (u32 l = 0; l + 4 <= N; l += 2) {
            indices.triangle(l + 2, l, l + 1);
            indices.triangle(l + 2, l + 1, l + 3);
        }
        // The last column joins up with vertices 0 and 1. Continuing the loop would reach N, the
        // centre of the bottom.
        indices.triangle(0, N - 2, N - 1);
        indices.triangle(0, N - 1, 1);
        for (u32 m = 0; m + 4 <= N; m += 2)
            indices.triangle(N, m, m + 2);
        indices.triangle(N, N - 2, 0);
        if (closeTop) {
            for (u32 m = 1; m + 3 <= N; m += 2)
                indices.triangle(m, N + 1, m + 2);
            indices.triangle(N - 1, N + 1, 1);
        }
    }
    return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> createArrowMesh(u32 attributeMask, video::IVideoDriver* driver, u32 cylinderTessellation,
                                            u32 coneTessellation, f32 height, f32 cylinderHeight, f32 cylinderRadius,
                                            f32 coneRadius, SColor shaftColor, SColor headColor) {
    // The shaft is left open at the top, where the head, which has a base of its own, is placed.
    // The head gets whatever height the shaft leaves: a height of 10 with a shaft of 7 gives a
    // cone of 3.
    const boost::intrusive_ptr<CMesh> arrow = createCylinderMesh(attributeMask, driver, cylinderRadius, cylinderHeight,
                                                                 cylinderTessellation, shaftColor, false, 0);
    const boost::intrusive_ptr<CMesh> head = createConeMesh(attributeMask, driver, coneRadius, height - cylinderHeight,
                                                            coneTessellation, headColor, shaftColor, 0);
    // Either part is null when its tessellation was refused, and then there is no arrow at all.
    if (!arrow || !head)
        return 0;
    for (u32 b = 0; b < head->getMeshBufferCount(); ++b) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = head->getMeshBuffer(b);
        {
            // The cone was built with its base at Y = 0, so it is lifted to the shaft's end. A
            // pure shift leaves directions alone, so the normals need no change.
            const CVertexWriter out(*buffer, video::EBMA_READ_WRITE);
            const u32 count = buffer->getVertexStreams()->getVertexCount();
            for (u32 i = 0; i < count; ++i)
                out.position(i, out.getPosition(i) + vector3df(0, cylinderHeight, 0));
        }
        arrow->addMeshBuffer(buffer, 0, 0);
    }
    // The head belongs inside the box too, or culling cuts the arrow's tip.
    arrow->recalculateBoundingBox();
    return arrow;
}

boost::intrusive_ptr<CMesh> createHillPlaneMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                const core::dimension2d<f32>& tileSize,
                                                const core::dimension2d<u32>& tileCount,
                                                const boost::intrusive_ptr<video::CMaterial>& material,
                                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                                                f32 hillHeight, const core::dimension2d<f32>& hillCount,
                                                const core::dimension2d<f32>& textureRepeat) {
    const u32 W = atLeastOne(tileCount.Width), H = atLeastOne(tileCount.Height);
    // A grid of W by H tiles has one more vertex than tiles along each side: 255 by 255 tiles need
    // 256 * 256 = 65,536 vertices, the largest square that fits.
    if (!fitsIndices("Hill plane", (W + 1ull) * (H + 1ull)))
        return 0;
    const f32 halfW = static_cast<f32>(W) * tileSize.Width * 0.5f;
    const f32 halfH = static_cast<f32>(H) * tileSize.Height * 0.5f;
    // A hill count below 0.01 is taken as 1, so a count left at zero still gives hills along that
    // axis.
    const f32 hx = hillCount.Width < 0.01f ? 1 : hillCount.Width;
    const f32 hz = hillCount.Height < 0.01f ? 1 : hillCount.Height;
    const f32 du = textureRepeat.Width / static_cast<f32>(W);
    const f32 dv = textureRepeat.Height / static_cast<f32>(H);
    const u32 indexCount = 6 * W * H;
    const boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, (W + 1) * (H + 1), indexCount);
    {
        const CVertexWriter out(*buffer, video::EBMA_CLIENT_WRITE);
        f32 sx = 0, u = 0;
        for (u32 x = 0; x <= W; ++x) {
            f32 sz = 0, v = 0;
            for (u32 z = 0; z <= H; ++z) {
                vector3df p(sx - halfW, 0, sz - halfH);
                if (hillHeight != 0)
                    p.Y = std::sin((p.X * hx * Pi) / halfW) * std::cos((p.Z * hz * Pi) / halfH) * hillHeight;
                const u32 i = x * (H + 1) + z;
                out.position(i, p);
                // v is flipped, so it is 1 at the first row and falls from there; with a repeat of
                // 2 it ends at -1.
                out.texCoord(i, u, 1 - v);
                out.color(i, White);
                sz += tileSize.Height;
                v += dv;
            }
            sx += tileSize.Width;
            u += du;
        }
        CIndexWriter indices(*buffer, video::EBMA_WRITE);
        for (u32 x = 0; x < W; ++x)
            for (u32 z = 0; z < H; ++z) {
                // Vertices are numbered along Z first, so the neighbour in X is H + 1 further on.
                // With H = 2 the first tile has a = 0 and b = 3 and becomes the triangles 0, 1, 3
                // and 1, 4, 3.
                const u32 a = x * (H + 1) + z, b = a + H + 1;
                indices.triangle(a, a + 1, b);
                indices.triangle(a + 1, b + 1, b);
            }
        // Has to come last, since the normals are worked out from the finished positions and
        // indices. Without a normal attribute the pass would write nothing, so it is skipped.
        if (out.hasNormal())
            hillPlaneNormals(out, indices.get(), indexCount);
    }
    return meshOf(buffer, material, map);
}

} // namespace scene
} // namespace quarn
