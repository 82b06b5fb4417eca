// Mesh-buffer records written and read back in both byte orders through the
// recording driver, the bytes of the layout that matter, and malformed records.
#include "quarn/scene/meshBufferFile.h"

#include "support/CCaptureLogger.h"
#include "support/video/SDriverHolder.h"

#include "quarn/core/byteOrder.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quarn {
namespace {

using video::CVertexStreams;
using video::IBuffer;

typedef std::vector<u8> Bytes;

struct SFixture {
    video::SDriverHolder<> driver;
    // Nine floats are three vertices of 12 bytes, 36 in all; the six shorts below are three pairs
    // of 4 bytes, 12 in all. These sizes are repeated as literals in meshBuffer, so both places
    // must change together.
    std::vector<f32> positions = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<s16> texcoords = {100, -200, 300, -400, 500, -600};
    std::vector<u16> indices = {0, 1, 2, 2, 1, 0};

    boost::intrusive_ptr<IBuffer> buffer(video::E_BUFFER_TYPE type, void* data, u32 size) {
        // The cast is needed because the client-memory usage is a constant of IBuffer and not of
        // the enumeration that the parameter asks for.
        return driver->createBuffer(type, static_cast<video::E_BUFFER_USAGE>(IBuffer::USAGE_CLIENT_MEMORY), size, data,
                                    false);
    }

    // Float x3 positions and Short x2 texture coordinates in buffers of their own.
    boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer() {
        boost::intrusive_ptr<CVertexStreams> s =
            CVertexStreams::allocate((1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0));
        s->getStream(video::EVA_POSITION)
            ->set(buffer(video::EBT_VERTEX, positions.data(), 36), 0, video::EVAVT_FLOAT, 3, 12);
        s->getStream(video::EVA_TEXCOORD0)
            ->set(buffer(video::EBT_VERTEX, texcoords.data(), 12), 0, video::EVAVT_SHORT, 2, 4);
        s->setVertexCount(3);
        // The round trip looks up scale.Y = 0.25 and offset.X = 1 again, so changing these numbers
        // means changing the test as well.
        s->getTransforms()[1].scale.set(0.5f, 0.25f, 1);
        s->getTransforms()[1].offset.set(1, 2, 0);
        // The index range is 0 to 6 and the vertex range 0 to 3, which gives the 6 indices and the
        // vertex end of 3 checked after loading.
        video::CPrimitiveStream p(buffer(video::EBT_INDEX, indices.data(), 12), 0, 6, 0, 3, video::EIT_16BIT,
                                  video::EPT_TRIANGLES);
        boost::intrusive_ptr<scene::CMeshBuffer> mb(new scene::CMeshBuffer(s, p));
        mb->setFlag(1);
        return mb;
    }
};

Bytes saveRecord(const boost::intrusive_ptr<scene::CMeshBuffer>& mb, bool swap, u32* vertexAt = 0,
                 u32* indexAt = 0) {
    io::CMemoryWriteFile out;
    // The expected 24 is the length of the primitive block in front of the indices, the same
    // number that indexAt receives.
    EXPECT_EQ(io::save(boost::intrusive_ptr<const scene::CMeshBuffer>(mb), &out, swap, vertexAt, indexAt), 24u);
    return Bytes(out.getBuffer(), out.getBuffer() + out.getBufferSize());
}

boost::intrusive_ptr<scene::CMeshBuffer> loadRecord(const Bytes& bytes, bool swap, video::IVideoDriver* driver) {
    io::IReadFile* in = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "mb.bin", false);
    boost::intrusive_ptr<scene::CMeshBuffer> mb = io::loadMB(in, swap, driver);
    // The file is released before the result is used, so a loaded mesh buffer must not depend on
    // it. Refused input comes back as a null pointer.
    in->drop();
    return mb;
}

const u8* streamBytes(const video::SVertexStream& s, u32 vertex) {
    // With both elements in one buffer, offset and stride pick them apart: texture coordinates at
    // offset 12 with stride 16 put vertex 2 at byte 12 + 2 * 16 = 44.
    return static_cast<const u8*>(s.getBuffer()->getData()) + s.getOffset() + vertex * s.getStride();
}

TEST(MeshBufferFile, RoundTripsInBothByteOrders) {
    SFixture f;
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "big-endian" : "little-endian");
        u32 vertexAt = 0, indexAt = 0;
        const Bytes file = saveRecord(f.meshBuffer(), swap, &vertexAt, &indexAt);
        // 1 flag byte, H, two headers, two vector pairs, N; V = 16, no padding.
        EXPECT_EQ(vertexAt, 1u + 4 + 24 + 48 + 4);
        // Counted from the start of the primitive block and not of the record. In the file the
        // indices begin at 81 + 48 + 24 = 153, where 81 is vertexAt.
        EXPECT_EQ(indexAt, 24u);
        ASSERT_EQ(file.size(), vertexAt + 3 * 16 + 24 + 12);
        EXPECT_EQ(file[0], 1);
        EXPECT_EQ(swap ? core::readBE32(&file[1]) : core::readLE32(&file[1]), 2u);
        // Headers are 12 bytes long and the first begins at byte 5; its bytes 10 and 11 hold the
        // vertex size, here 12 + 4 = 16.
        EXPECT_EQ(swap ? core::readBE16(&file[1 + 4 + 10]) : core::readLE16(&file[1 + 4 + 10]), 16u);

        const boost::intrusive_ptr<scene::CMeshBuffer> back = loadRecord(file, swap, f.driver.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getFlag(), 1);
        const CVertexStreams& s = *back->getVertexStreams();
        EXPECT_EQ(s.getVertexCount(), 3u);
        // The flag is derived while loading from the value type: short coordinates count as
        // quantized, float positions do not.
        EXPECT_TRUE(s.getFlags() & CVertexStreams::EF_QUANTIZED_TEXCOORD0);
        EXPECT_FALSE(s.getFlags() & CVertexStreams::EF_QUANTIZED_POSITIONS);
        EXPECT_EQ(s.getTransforms()[1].scale.Y, 0.25f);
        EXPECT_EQ(s.getTransforms()[1].offset.X, 1.0f);
        const video::SVertexStream* pos = s.getStream(video::EVA_POSITION);
        const video::SVertexStream* uv = s.getStream(video::EVA_TEXCOORD0);
        ASSERT_TRUE(pos && uv && pos->getBuffer());
        EXPECT_EQ(pos->getBuffer(), uv->getBuffer()) << "one interleaved buffer";
        EXPECT_EQ(pos->getStride(), 16u);
        EXPECT_EQ(uv->getOffset(), 12u);
        EXPECT_EQ(uv->getValueType(), video::EVAVT_SHORT);
        EXPECT_EQ(uv->getComponentCount(), 2u);
        EXPECT_EQ(pos->getBuffer()->getUsage(), IBuffer::USAGE_CLIENT_MEMORY);
        for (u32 v = 0; v < 3; ++v) {
            // Compared with the source arrays in host order, so a record written swapped must have
            // been swapped back element by element.
            EXPECT_EQ(0, std::memcmp(streamBytes(*pos, v), &f.positions[3 * v], 12)) << v;
            EXPECT_EQ(0, std::memcmp(streamBytes(*uv, v), &f.texcoords[2 * v], 4)) << v;
        }
        const video::CPrimitiveStream& p = back->getPrimitiveStream();
        EXPECT_EQ(p.getPrimitiveType(), video::EPT_TRIANGLES);
        EXPECT_EQ(p.getIndexType(), video::EIT_16BIT);
        EXPECT_EQ(p.getIndexCount(), 6u);
        EXPECT_EQ(p.getVertexEnd(), 3u);
        ASSERT_TRUE(p.getIndexBuffer());
        EXPECT_EQ(0, std::memcmp(p.getIndexBuffer()->getData(), f.indices.data(), 12));
    }
}

TEST(MeshBufferFile, SmallElementsArePaddedToTheVertexSize) {
    SFixture f;
    std::vector<u8> bytes = {7, 8, 9};
    boost::intrusive_ptr<CVertexStreams> s =
        CVertexStreams::allocate((1u << video::EVA_POSITION) | (1u << video::EVA_COLOR0));
    s->getStream(video::EVA_POSITION)
        ->set(f.buffer(video::EBT_VERTEX, f.positions.data(), 36), 0, video::EVAVT_FLOAT, 3, 12);
    s->getStream(video::EVA_COLOR0)->set(f.buffer(video::EBT_VERTEX, bytes.data(), 3), 0, video::EVAVT_UBYTE, 1, 1);
    s->setVertexCount(3);
    // 12 bytes of position and 1 of colour make 13, which is rounded up to the next multiple of 4.
    EXPECT_EQ(io::getVertexStreamsStride(*s), 16u);
    io::CMemoryWriteFile out;
    // The return value is the number of bytes in front of the vertex data, which the loop below
    // uses as its base.
    const u32 before = io::save(*s, &out, false);
    ASSERT_EQ(out.getBufferSize(), before + 3 * 16);
    for (u32 v = 0; v < 3; ++v) {
        const u8* vertex = out.getBuffer() + before + 16 * v;
        EXPECT_EQ(vertex[12], bytes[v]);
        // The combined value is 0 only if all three padding bytes are, so bytes of unset memory
        // cannot slip into the file.
        EXPECT_EQ(vertex[13] | vertex[14] | vertex[15], 0) << "padding of vertex " << v;
    }
}

// Short positions, float normals and one byte of colour end at 21 bytes: a
// vertex size rounded to the first element's 2 bytes (22) would move every
// later vertex's floats off the headers' offsets; it is rounded to 4.
TEST(MeshBufferFile, VertexSizeKeepsEveryElementAligned) {
    SFixture f;
    std::vector<s16> positions = {1, 2, 3, 4, 5, 6};
    std::vector<f32> normals = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    std::vector<u8> colors = {9, 10};
    boost::intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(
        (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0));
    s->getStream(video::EVA_POSITION)
        ->set(f.buffer(video::EBT_VERTEX, positions.data(), 12), 0, video::EVAVT_SHORT, 3, 6);
    s->getStream(video::EVA_NORMAL)->set(f.buffer(video::EBT_VERTEX, normals.data(), 24), 0, video::EVAVT_FLOAT, 3, 12);
    s->getStream(video::EVA_COLOR0)->set(f.buffer(video::EBT_VERTEX, colors.data(), 2), 0, video::EVAVT_UBYTE, 1, 1);
    s->setVertexCount(2);
    // Positions take bytes 0 to 5, the normals start at the next multiple of 4, 8 to 19, and the
    // colour sits at 20. That ends at 21 and rounds up to 24.
    EXPECT_EQ(io::getVertexStreamsStride(*s), 24u);
    for (bool swap : {false, true}) {
        io::CMemoryWriteFile out;
        ASSERT_TRUE(io::save(*s, &out, swap));
        io::IReadFile* in = io::createMemoryReadFile(out.getBuffer(), out.getBufferSize(), "vs.bin", false);
        const boost::intrusive_ptr<CVertexStreams> back = io::loadVS(in, swap, f.driver.get());
        in->drop();
        ASSERT_TRUE(back);
        const video::SVertexStream* normal = back->getStream(video::EVA_NORMAL);
        ASSERT_TRUE(normal && normal->getBuffer());
        // Vertex 1 is the one to check, because vertex 0 starts at the same place whatever the
        // vertex size is.
        EXPECT_EQ(0, std::memcmp(streamBytes(*normal, 1), &normals[3], 12));
        EXPECT_EQ(*streamBytes(*back->getStream(video::EVA_COLOR0), 1), 10);
        EXPECT_TRUE(back->getFlags() & CVertexStreams::EF_QUANTIZED_POSITIONS);
    }
}

TEST(MeshBufferFile, UnindexedStreamSavesItsHeaderOnly) {
    SFixture f;
    for (bool swap : {false, true}) {
        // Without an index buffer the index range is 0 to 0, and the count of 6 read back below
        // comes from the vertex range, 10 - 4.
        video::CPrimitiveStream p(boost::intrusive_ptr<IBuffer>(), 0, 0, 4, 10, video::EIT_16BIT,
                                  video::EPT_TRIANGLE_STRIP);
        io::CMemoryWriteFile out;
        EXPECT_EQ(io::save(p, &out, swap), 24u);
        ASSERT_EQ(out.getBufferSize(), 24u);
        io::IReadFile* in = io::createMemoryReadFile(out.getBuffer(), 24, "ps.bin", false);
        video::CPrimitiveStream back;
        EXPECT_TRUE(io::loadPS(in, swap, f.driver.get(), back));
        in->drop();
        EXPECT_FALSE(back.getIndexBuffer());
        EXPECT_EQ(back.getIndexCount(), 6u);
        EXPECT_EQ(back.getPrimitiveType(), video::EPT_TRIANGLE_STRIP);
    }
}

TEST(MeshBufferFile, MalformedRecordsAreRefused) {
    SFixture f;
    const Bytes good = saveRecord(f.meshBuffer(), false);
    // The flag byte, the header count, two headers of 12 bytes and two vector pairs come before
    // it, so the vertex count starts at byte 77.
    const size_t vertexCountAt = 1 + 4 + 24 + 48;
    // Three of the edits traced: offset 14 plus 4 bytes of coordinates ends at 18, past the vertex
    // size of 16. Attribute 0 in the second header repeats the position. A vertex count of
    // 0x10000003 times 16 is 0x100000030, which cut to 32 bits is 48, exactly the true data size,
    // so the check has to be made in a wider type or by division.
    const struct {
        const char* name;
        void (*apply)(Bytes&);
        const char* reason;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "empty record"},
        {"cut in the headers", [](Bytes& b) { b.resize(10); }, "truncated stream headers"},
        {"no headers", [](Bytes& b) { b[1] = 0; }, "stream header count"},
        {"too many headers", [](Bytes& b) { b[1] = 40; }, "stream header count"},
        {"attribute twice", [](Bytes& b) { b[1 + 4 + 12 + 4] = 0; }, "stream header out of range"},
        {"element past the vertex", [](Bytes& b) { b[1 + 4 + 12] = 14; }, "stream header out of range"},
        {"value type", [](Bytes& b) { b[1 + 4 + 6] = 9; }, "stream header out of range"},
        {"vertex count past the file", [](Bytes& b) { b[vertexCountAt + 3] = 0x10; },
         "vertex data past the end of the file"},
        {"index type", [](Bytes& b) { b[b.size() - 12 - 24 + 4] = 7; }, "primitive block out of range"},
        {"cut in the indices", [](Bytes& b) { b.resize(b.size() - 2); }, "indices past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the damage does not add up.
        Bytes file = good;
        c.apply(file);
        CCaptureLogger log;
        EXPECT_FALSE(loadRecord(file, false, f.driver.get()));
        // The logged reason shows that the intended check refused the record and not an earlier
        // one. The logger is new for each case, so a message from a previous case cannot match.
        EXPECT_TRUE(log.contains(c.reason, ELL_ERROR));
    }
}

} // namespace
} // namespace quarn
