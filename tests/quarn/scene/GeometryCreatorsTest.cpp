// The procedural shapes: counts after clamping, the side every triangle
// faces, the vertex layout, the values the shapes are known by, and the
// refusal of shapes too large for 16-bit indices.
#include "quarn/scene/geometryCreators.h"

#include "support/CCaptureLogger.h"
#include "support/video/SDriverHolder.h"

#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

using core::vector3df;
using video::SColor;

// With all four attributes a vertex takes 12 + 8 + 12 + 4 = 36 bytes. These are the sizes that
// read() passes to readStream().
const u32 Standard = 0x60003; // Position, TexCoord0, Normal, Color0

// Compares exactly, without a tolerance, so the tests use it only for coordinates that are
// expected to come out exact, such as 0, 0.5 and 1.
struct STexCoord {
    f32 u, v;
    bool operator==(const STexCoord& other) const { return u == other.u && v == other.v; }
};

// What a mesh buffer holds, read back through its streams.
struct SShape {
    std::vector<vector3df> positions;
    std::vector<vector3df> normals;
    std::vector<STexCoord> texCoords;
    std::vector<SColor> colors;
    std::vector<u16> indices;
};

// Gathers one attribute of every vertex out of the interleaved buffer. Despite its name,
// `components` is a count of bytes and must not exceed sizeof(T). An attribute that the mask left
// out gives an empty vector, not a failure, and the test of the mesh without texture coordinates
// relies on that.
template <class T>
std::vector<T> readStream(const video::CVertexStreams& streams, u32 attribute, u32 components) {
    std::vector<T> values;
    const video::SVertexStream* stream = streams.getStream(attribute);
    if (stream == streams.end() || !stream->getBuffer())
        return values;
    video::SMapBufferRead<u8> data(stream->getBuffer(), video::EBRMA_CURRENT);
    for (u32 i = 0; i < streams.getVertexCount(); ++i) {
        T value;
        // The stride steps from vertex to vertex and the offset picks the attribute inside one:
        // with the standard layout the normal of vertex 2 starts at byte 20 + 2 * 36 = 92. The
        // copy goes through memcpy because the mapped data is plain bytes.
        std::memcpy(&value, data.get() + stream->getOffset() + i * stream->getStride(), components);
        values.push_back(value);
    }
    return values;
}

// Copies everything out of the buffer, so the result outlives the mesh. Callers rely on this when
// they pass the buffer of a temporary mesh, which is gone at the end of that statement. The
// indices are read as u16, so the buffer must hold 16-bit ones.
SShape read(const CMeshBuffer& buffer) {
    const video::CVertexStreams& s = *buffer.getVertexStreams();
    SShape shape;
    shape.positions = readStream<vector3df>(s, video::EVA_POSITION, 12);
    shape.normals = readStream<vector3df>(s, video::EVA_NORMAL, 12);
    shape.texCoords = readStream<STexCoord>(s, video::EVA_TEXCOORD0, 8);
    shape.colors = readStream<SColor>(s, video::EVA_COLOR0, 4);
    const video::CPrimitiveStream& p = buffer.getPrimitiveStream();
    video::SMapBufferRead<u16> indices(p.getIndexBuffer(), video::EBRMA_CURRENT);
    shape.indices.assign(indices.get(), indices.get() + p.getIndexCount());
    return shape;
}

// Triangles that face away from `inside` (or, with no inside point, do
// not face up). Degenerate ones (no area, or in a plane through `inside`,
// as in the flat shapes of one step) are counted apart.
struct SFacing {
    u32 wrong = 0;
    u32 degenerate = 0;
    // Includes the degenerate triangles, so total - wrong - degenerate is the number that face the
    // right way.
    u32 total = 0;
};

// Takes the side of a triangle from its winding, not from the stored normals. The plane's first
// triangle 0, 2, 1 has the edges (2, 0, 2) and (2, 0, 0), whose cross product (0, 4, 0) points up.
// With an inside point the test is only sound for convex shapes around that point.
SFacing facing(const SShape& shape, const vector3df* inside) {
    SFacing f;
    // Adding to i, rather than taking 2 from the unsigned size, keeps the condition right for an
    // empty list, where the subtraction would wrap round.
    for (size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        const vector3df& p0 = shape.positions[shape.indices[i]];
        const vector3df& p1 = shape.positions[shape.indices[i + 1]];
        const vector3df& p2 = shape.positions[shape.indices[i + 2]];
        const vector3df n = (p1 - p0).crossProduct(p2 - p0);
        ++f.total;
        // The length of the cross product is twice the area. A triangle this small has no reliable
        // direction, so its side is not judged.
        if (n.getLength() < 1e-6f) {
            ++f.degenerate;
            continue;
        }
        // The outward direction runs from the inside point to the middle of the triangle. Without
        // such a point it is straight up, for the flat and hilly planes.
        const vector3df out = inside ? (p0 + p1 + p2) / 3.f - *inside : vector3df(0, 1, 0);
        const f32 side = n.dotProduct(out);
        // Dividing by both lengths would give the cosine of the angle between them, so the limit
        // of 0.001 does not depend on the size of the shape. It sets apart triangles seen edge-on
        // to within about 0.06 degrees, where rounding alone could decide the sign.
        if (std::fabs(side) < 1e-3f * n.getLength() * out.getLength())
            ++f.degenerate;
        else if (side < 0)
            ++f.wrong;
    }
    return f;
}

// Lets a table of cases name shapes without building them: each helper returns a maker that
// creates the mesh only when it is called with an attribute mask. The makers capture the fixture's
// pointer and read the driver and the colours through it, so they must not outlive the test.
class GeometryCreatorsTest : public ::testing::Test {
protected:
    typedef std::function<boost::intrusive_ptr<CMesh>(u32)> TMaker;

    TMaker sphere(f32 radius, u32 segments, u32 rings) {
        return [=](u32 mask) { return createSphereMesh(mask, driver.get(), radius, segments, rings); };
    }
    TMaker cone(f32 radius, f32 length, u32 tessellation) {
        return [=](u32 mask) {
            return createConeMesh(mask, driver.get(), radius, length, tessellation, Red, Blue, 0);
        };
    }
    TMaker cylinder(f32 radius, f32 length, u32 tessellation, bool closeTop) {
        return [=](u32 mask) {
            return createCylinderMesh(mask, driver.get(), radius, length, tessellation, Red, closeTop, 0);
        };
    }
    // Tiles measure 2 by 3, so that swapped axes show in the positions. The counts are of tiles,
    // and the grid has one vertex more each way: 5 x 3 tiles give 6 * 4 = 24 vertices and 5 * 3 *
    // 6 = 90 indices.
    TMaker hillPlane(u32 width, u32 height, f32 hillHeight = 0, f32 hills = 1) {
        return [=](u32 mask) {
            return createHillPlaneMesh(mask, driver.get(), core::dimension2d<f32>(2, 3),
                                       core::dimension2d<u32>(width, height), 0, 0, hillHeight,
                                       core::dimension2d<f32>(hills, hills), core::dimension2d<f32>(1, 1));
        };
    }

    const SColor Red = SColor(255, 0, 0, 255);
    const SColor Blue = SColor(0, 0, 255, 128);
    video::SDriverHolder<> driver;
};

// The expected counts follow from how each shape is put together. A sphere has one more vertex per
// ring than segments, plus two poles. A cone of T steps has 2T + 2 vertices and 12T indices. An
// open cylinder has 4T + 1 and 18T, and closing the top adds one vertex and 6T indices.
TEST_F(GeometryCreatorsTest, CountsAfterClampingAndEveryTriangleFacesOut) {
    const vector3df origin(0, 0, 0);
    const vector3df coneInside(0, 0.5f, 0);
    const vector3df cylinderInside(0, 1, 0);
    // The cut spheres stay within 32,768 vertices. For 200 segments, 163 rings give 163 * 201 + 2
    // = 32,765, and one ring more would give 32,966. The two extreme cases land on 32,768 exactly:
    // 2 * 16383 + 2 and 10922 * 3 + 2.
    const struct {
        const char* name;
        TMaker make;
        u32 vertices;
        u32 indices;
        const vector3df* inside; // null: the front side is up
    } cases[] = {
        {"plane", [&](u32 m) { return createPlaneMesh(m, driver.get(), 2, Red); }, 4, 6, 0},
        {"cube", [&](u32 m) { return createCubeMesh(m, driver.get(), 3); }, 24, 36, &origin},
        {"sphere 1 x 1 as 2 x 2", sphere(1, 1, 1), 8, 24, &origin},
        {"sphere 16 x 16", sphere(5, 16, 16), 16 * 17 + 2, 6 * 16 * 16, &origin},
        {"sphere 200 x 200 cut to 163 rings", sphere(1, 200, 200), 163 * 201 + 2, 6 * 200 * 163, &origin},
        {"sphere 400 x 100 cut to 326 segments", sphere(1, 400, 100), 100 * 327 + 2, 6 * 326 * 100, &origin},
        {"sphere 100 x 300 not cut", sphere(1, 100, 300), 300 * 101 + 2, 6 * 100 * 300, &origin},
        // Cutting one count alone would leave no rings, or no segments.
        {"sphere 65536 x 65536 cut to 16382 x 2", sphere(1, 65536, 65536), 2 * 16383 + 2, 6 * 16382 * 2, &origin},
        {"sphere 30000 x 20000 cut to 2 x 10922", sphere(1, 30000, 20000), 10922 * 3 + 2, 6 * 2 * 10922, &origin},
        {"cone 0 as 1", cone(1, 2, 0), 4, 12, &coneInside},
        {"cone 12", cone(1, 2, 12), 26, 144, &coneInside},
        {"open cylinder 0 as 1", cylinder(1, 2, 0, false), 5, 18, &cylinderInside},
        {"open cylinder 7", cylinder(1, 2, 7, false), 29, 126, &cylinderInside},
        {"closed cylinder 7", cylinder(1, 2, 7, true), 30, 168, &cylinderInside},
        {"hill plane 0 x 0 as 1 x 1", hillPlane(0, 0), 4, 6, 0},
        {"hill plane 5 x 3", hillPlane(5, 3), 24, 90, 0},
        {"hill plane 255 x 255 at the index limit", hillPlane(255, 255), 65536, 6 * 255 * 255, 0},
    };
    for (const auto& c : cases) {
        const boost::intrusive_ptr<CMesh> mesh = c.make(Standard);
        ASSERT_TRUE(mesh) << c.name;
        // The returned pointer must hold the only reference; a higher count would mean that the
        // mesh is never freed.
        EXPECT_EQ(1, mesh->getReferenceCount()) << c.name;
        ASSERT_EQ(1u, mesh->getMeshBufferCount()) << c.name;
        const SShape shape = read(*mesh->getMeshBuffer(0));
        EXPECT_EQ(c.vertices, shape.positions.size()) << c.name;
        EXPECT_EQ(c.indices, shape.indices.size()) << c.name;
        u16 highest = 0;
        for (u16 index : shape.indices)
            highest = index > highest ? index : highest;
        // At the index limit this is 65,535, the largest value a u16 can hold.
        EXPECT_EQ(c.vertices - 1, highest) << c.name << ": every vertex is used, none beyond";
        const SFacing f = facing(shape, c.inside);
        EXPECT_EQ(0u, f.wrong) << c.name << " (" << f.total << " triangles)";
        EXPECT_FALSE(mesh->getMaterial(0)) << c.name;
    }
}

// Each shape here is just over 65,536 vertices, except the largest plane: its 65536 * 65536
// vertices are 2^32, which would wrap to 0 in 32 bits and slip under the limit. The cylinder is
// counted with a top centre although it is asked for open: 4 * 16384 + 2 = 65,538.
TEST_F(GeometryCreatorsTest, ShapesBeyondSixteenBitIndicesAreRefused) {
    const struct {
        const char* name;
        TMaker make;
        const char* message;
    } cases[] = {
        {"hill plane 255 x 256", hillPlane(255, 256), "Hill plane of 65792 vertices refused"},
        {"hill plane 65535 x 65535", hillPlane(65535, 65535), "Hill plane of 4294967296 vertices refused"},
        {"cone 32768", cone(1, 1, 32768), "Cone of 65538 vertices refused"},
        {"cylinder 16384", cylinder(1, 1, 16384, false), "Cylinder of 65538 vertices refused"},
    };
    for (const auto& c : cases) {
        // A new logger for each case, so that a message is looked for only among those of its own
        // shape.
        CCaptureLogger log;
        EXPECT_FALSE(c.make(Standard)) << c.name;
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.name;
    }
    // 2 * 32767 + 2 = 65,536 vertices, whose highest index is 65,535.
    EXPECT_TRUE(cone(1, 1, 32767)(Standard)) << "65,536 vertices still fit";
}

TEST_F(GeometryCreatorsTest, StandardMaskIsInterleavedInOneClientBuffer) {
    const boost::intrusive_ptr<CMesh> mesh = createCubeMesh(Standard, driver.get(), 1);
    const video::CVertexStreams& s = *mesh->getMeshBuffer(0)->getVertexStreams();
    ASSERT_EQ(4u, s.getStreamCount());
    // Running sums of the attribute sizes: 12 bytes of position, 8 of texture coordinates and 12
    // of normal come before the 4 of colour.
    const u32 offsets[] = {0, 12, 20, 32};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(36u, s.begin()[i].getStride()) << i;
        EXPECT_EQ(offsets[i], s.begin()[i].getOffset()) << i;
        EXPECT_EQ(s.begin()->getBuffer(), s.begin()[i].getBuffer()) << i;
    }
    EXPECT_EQ(36u * 24, s.begin()->getBuffer()->getSize());
    EXPECT_EQ(video::IBuffer::USAGE_CLIENT_MEMORY, s.begin()->getBuffer()->getUsage());
    const video::CPrimitiveStream& p = mesh->getMeshBuffer(0)->getPrimitiveStream();
    EXPECT_EQ(video::EIT_16BIT, p.getIndexType());
    EXPECT_EQ(video::EPT_TRIANGLES, p.getPrimitiveType());

    // Without texture coordinates the sphere still builds, later rings and all.
    const boost::intrusive_ptr<CMesh> bare = createSphereMesh(0x60001, driver.get(), 1, 8, 8);
    ASSERT_TRUE(bare);
    EXPECT_EQ(0u, read(*bare->getMeshBuffer(0)).texCoords.size());
    // The 36 bytes of the full layout less the 8 of the texture coordinates: the attributes close
    // up and leave no gap.
    EXPECT_EQ(28u, bare->getMeshBuffer(0)->getVertexStreams()->begin()->getStride());
}

// The size is the full edge length, centred on the origin, so a plane of 2 reaches from -1 to 1
// and a cube of 4 from -2 to 2. The cube takes no colour and comes out with all four components at
// 255.
TEST_F(GeometryCreatorsTest, PlaneAndCubeValues) {
    const SShape plane = read(*createPlaneMesh(Standard, driver.get(), 2, Blue)->getMeshBuffer(0));
    EXPECT_EQ((std::vector<u16>{0, 2, 1, 0, 3, 2}), plane.indices);
    const vector3df corners[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i], plane.positions[i]) << i;
        EXPECT_EQ(vector3df(0, 1, 0), plane.normals[i]) << i;
        EXPECT_EQ(Blue, plane.colors[i]) << i;
    }
    EXPECT_EQ((STexCoord{1, 1}), plane.texCoords[0]);

    const boost::intrusive_ptr<CMesh> cube = createCubeMesh(Standard, driver.get(), 4);
    EXPECT_EQ(vector3df(-2, -2, -2), cube->getBoundingBox().MinEdge);
    EXPECT_EQ(vector3df(2, 2, 2), cube->getBoundingBox().MaxEdge);
    const SShape faces = read(*cube->getMeshBuffer(0));
    for (u32 v = 0; v < 24; ++v) {
        // Each vertex lies on the side its normal points to.
        EXPECT_EQ(2.f, faces.positions[v].dotProduct(faces.normals[v])) << v;
        EXPECT_EQ(SColor(255, 255, 255, 255), faces.colors[v]) << v;
    }
}

// Six segments give rings of seven vertices, as the last repeats the position of the first with u
// = 1 so that the texture can close. The four rings fill indices 0 to 27, and the top and bottom
// poles follow at 28 and 29.
TEST_F(GeometryCreatorsTest, SphereSeamsPolesAndLastRing) {
    const boost::intrusive_ptr<CMesh> mesh = createSphereMesh(Standard, driver.get(), 2, 6, 4);
    const SShape s = read(*mesh->getMeshBuffer(0));
    const u32 P = 7, R = 4;
    for (u32 y = 0; y < R; ++y) {
        EXPECT_EQ(s.positions[y * P], s.positions[y * P + 6]) << "seam of ring " << y;
        EXPECT_EQ(1.f, s.texCoords[y * P + 6].u) << "seam of ring " << y;
        // Ring 0 already lies one step below the top pole, so v runs 0.25, 0.5, 0.75, 1.
        EXPECT_FLOAT_EQ(static_cast<f32>((y + 1) * 0.25), s.texCoords[y * P].v) << "v of ring " << y;
    }
    EXPECT_EQ(vector3df(0, 2, 0), s.positions[R * P]);
    EXPECT_EQ(vector3df(0, -2, 0), s.positions[R * P + 1]);
    EXPECT_EQ((STexCoord{0.5f, 1}), s.texCoords[R * P + 1]);
    EXPECT_NEAR(-2.f, s.positions[(R - 1) * P + 3].Y, 1e-5f) << "the last ring lies on the bottom pole";
    EXPECT_EQ(SColor(255, 255, 255, 100), s.colors[5]);
    EXPECT_NEAR(-2.f, mesh->getBoundingBox().MinEdge.Y, 1e-5f);
    EXPECT_NEAR(2.f, mesh->getBoundingBox().MaxEdge.Y, 1e-5f);
}

// A cone of one step has two rim vertices, then the apex at 2 and the base centre at 3. Its
// triangles come in pairs of opposite winding. The last argument, 0.5, moves the apex along X.
TEST_F(GeometryCreatorsTest, ConeOfOneStepAndClosedCylinderCaps) {
    const SShape cone = read(*createConeMesh(Standard, driver.get(), 1, 2, 1, Red, Blue, 0.5f)->getMeshBuffer(0));
    EXPECT_EQ((std::vector<u16>{0, 2, 1, 1, 2, 0, 3, 0, 1, 3, 1, 0}), cone.indices);
    EXPECT_EQ(vector3df(0.5f, 2, 0), cone.positions[2]);
    EXPECT_EQ(Red, cone.colors[2]);
    EXPECT_EQ(Blue, cone.colors[3]);

    const SShape cylinder = read(*createCylinderMesh(Standard, driver.get(), 1, 2, 3, Red, true, 0)->getMeshBuffer(0));
    // Four vertices for each of the three steps come before the centres. The wall takes the first
    // 36 indices, the bottom cap 36 to 53 and the top cap 54 to 71. The centre stands first in a
    // bottom triangle but second in a top one.
    const u32 N = 12;
    EXPECT_EQ(vector3df(0, 0, 0), cylinder.positions[N]);
    EXPECT_EQ(vector3df(0, 2, 0), cylinder.positions[N + 1]);
    // Indices 18T onwards are the caps: bottom around N, then top around N + 1.
    for (u32 i = 36; i < 54; i += 3)
        EXPECT_EQ(N, cylinder.indices[i]) << i;
    for (u32 i = 54; i < 72; i += 3)
        EXPECT_EQ(N + 1, cylinder.indices[i + 1]) << i;
}

// The head is a cone of eight steps in the second buffer: 16 rim vertices, the apex at 16 and the
// base centre at 17. Its own length is 10 - 6 = 4, so it must be moved up by the shaft's 6 for the
// apex to reach 10. The box has to cover both buffers, with its bottom from the shaft and its top
// and width from the head.
TEST_F(GeometryCreatorsTest, ArrowHeadSitsOnTheShaftInsideTheBox) {
    const boost::intrusive_ptr<CMesh> arrow =
        createArrowMesh(Standard, driver.get(), 4, 8, 10, 6, 0.5f, 1, Red, Blue);
    ASSERT_TRUE(arrow);
    ASSERT_EQ(2u, arrow->getMeshBufferCount());
    const SShape head = read(*arrow->getMeshBuffer(1));
    EXPECT_EQ(18u, head.positions.size());
    EXPECT_EQ(vector3df(0, 10, 0), head.positions[16]) << "apex at the full height";
    EXPECT_EQ(6.f, head.positions[17].Y) << "base on the shaft's top";
    EXPECT_EQ(Blue, head.colors[0]);
    EXPECT_EQ(Red, head.colors[17]);
    const core::aabbox3df& box = arrow->getBoundingBox();
    EXPECT_EQ(10.f, box.MaxEdge.Y);
    EXPECT_EQ(0.f, box.MinEdge.Y);
    EXPECT_NEAR(1.f, box.MaxEdge.X, 1e-6f) << "the head is wider than the shaft";
    // Must lie within the head, which spans 6 to 10 in Y.
    const vector3df headInside(0, 7, 0);
    EXPECT_EQ(0u, facing(head, &headInside).wrong);
}

// One tile of 2 by 3 is centred on the origin, so its corners are at 1 and 1.5 either way. The
// texture's v falls from 1 to 0 as Z grows. The hills are checked by their highest vertex, with a
// tolerance because the grid need not meet a peak exactly.
TEST_F(GeometryCreatorsTest, HillPlaneGridHillsAndNormals) {
    const SShape flat = read(*hillPlane(1, 1)(Standard)->getMeshBuffer(0));
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 1, 3, 2}), flat.indices);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(0.f, flat.positions[i].Y) << i;
        EXPECT_EQ(vector3df(0, -1, 0), flat.normals[i]) << i;
    }
    EXPECT_EQ(vector3df(-1, 0, -1.5f), flat.positions[0]);
    EXPECT_EQ(vector3df(1, 0, 1.5f), flat.positions[3]);
    EXPECT_EQ((STexCoord{0, 1}), flat.texCoords[0]);
    EXPECT_EQ((STexCoord{1, 0}), flat.texCoords[3]);

    const SShape hills = read(*hillPlane(8, 8, 2, 1)(Standard)->getMeshBuffer(0));
    // 0.005 is below the threshold of 0.01, so it must give exactly the positions that a count of
    // 1 gives.
    const SShape tiny = read(*hillPlane(8, 8, 2, 0.005f)(Standard)->getMeshBuffer(0));
    EXPECT_EQ(hills.positions, tiny.positions) << "a hill count below 0.01 counts as 1";
    f32 highest = 0;
    for (const vector3df& p : hills.positions)
        highest = p.Y > highest ? p.Y : highest;
    EXPECT_NEAR(2.f, highest, 0.05f);
}

} // namespace
} // namespace scene
} // namespace quarn
