// The vertex blend on plain arrays: every fast path this processor runs
// against the plain loop over random records (zero weights anywhere, joint bytes past the matrices),
// every influence count, interleaved streams and a vertex range that does
// not start at 0; the bytes between and around the written vertices stay.
#include "quarn/collada/SSkinVerticesJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace quarn;
using namespace quarn::collada;

namespace {

const u8 Untouched = 0xA5;

// One set of streams: in and out interleaved at the given strides, with
// the normal right after the position when the stride leaves room.
struct SStreams {
    std::vector<u8> in, records, out;
    u32 stride, recordStride;

    SStreams(u32 vertices, u32 influences, u32 stride_, std::mt19937& random)
        : in(vertices * stride_), records(vertices * (4 + 4 * influences + 4)),
          out(vertices * stride_, Untouched), stride(stride_), recordStride(4 + 4 * influences + 4) {
        std::uniform_real_distribution<f32> unit(-2.0f, 2.0f);
        for (u8& b : records)
            b = Untouched;
        for (u32 v = 0; v < vertices; ++v) {
            for (u32 k = 0; k < stride / 4; ++k) {
                const f32 value = unit(random);
                std::memcpy(&in[v * stride + 4 * k], &value, 4);
            }
            u8* record = &records[v * recordStride];
            // A zero weight at a random place (or none), and joint bytes
            // past the matrices from there on, which must add nothing; now
            // and then a used joint past them, which reads joint 0.
            const u32 zeroAt = random() % (influences + 2);
            for (u32 j = 0; j < 4; ++j) {
                const bool beyond = j >= influences || j >= zeroAt;
                const bool stray = random() % 8 == 0;
                record[j] = static_cast<u8>(beyond ? 200 + random() % 56 : (stray ? 5 + random() % 251 : random() % 5));
            }
            for (u32 j = 0; j < influences; ++j) {
                const f32 w = j == zeroAt ? 0.0f : (j > zeroAt ? unit(random) : 0.25f + unit(random) * 0.1f);
                std::memcpy(record + 4 + 4 * j, &w, 4);
            }
        }
    }

    SSkinVerticesJob job(const std::vector<core::matrix4>& matrices, u32 influences, bool normalsIn, bool normalsOut) {
        SSkinVerticesJob j;
        j.matrices = matrices.data();
        j.matrixCount = static_cast<u32>(matrices.size());
        j.influencesPerVertex = influences;
        j.influences = records.data();
        j.influenceStride = recordStride;
        j.positions = in.data();
        j.positionStride = stride;
        j.outPositions = out.data();
        j.outPositionStride = stride;
        if (normalsIn) {
            j.normals = in.data() + 12;
            j.normalStride = stride;
        }
        if (normalsOut) {
            j.outNormals = out.data() + 12;
            j.outNormalStride = stride;
        }
        return j;
    }
};

std::vector<core::matrix4> palette(std::mt19937& random) {
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    std::vector<core::matrix4> matrices(5);
    for (core::matrix4& m : matrices) {
        for (u32 k = 0; k < 16; ++k)
            m[k] = unit(random);
        m.setDefinitelyIdentityMatrix(false);
    }
    return matrices;
}

// The same bits, down to the sign of a zero; the bytes that are no float
// written stay as they were.
void expectSameOutput(const std::vector<u8>& fast, const std::vector<u8>& plain, const char* what) {
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t i = 0; i + 4 <= fast.size(); i += 4) {
        if (std::memcmp(&fast[i], &plain[i], 4) != 0) {
            f32 a, b;
            std::memcpy(&a, &fast[i], 4);
            std::memcpy(&b, &plain[i], 4);
            FAIL() << what << ", byte " << i << ": " << a << " against " << b;
        }
    }
}

} // namespace

TEST(SkinVerticesTest, TheFastBlendGivesThePlainOnesFloats) {
    const struct {
        const char* what;
        u32 influences, stride;
        bool normalsIn, normalsOut;
        u32 first;
    } cases[] = {
        {"one influence, positions only", 1, 12, false, false, 0},
        {"two influences, interleaved normals", 2, 24, true, true, 0},
        {"three influences, a gap after each vertex", 3, 32, true, true, 5},
        {"four influences, interleaved normals", 4, 24, true, true, 0},
        {"four influences, normals out from none in", 4, 24, false, true, 0},
        {"four influences, a range from vertex 7", 4, 28, true, false, 7},
    };
    const u32 Vertices = 97;
    for (u32 p = ESVP_SSE2; p < ESVP_COUNT; ++p) {
        const E_SKIN_VERTICES_PATH path = static_cast<E_SKIN_VERTICES_PATH>(p);
        if (!canSkinVerticesWith(path))
            continue;
        SCOPED_TRACE(testing::Message() << "path " << p);
        for (const auto& c : cases) {
            std::mt19937 random(1234 + c.influences);
            const std::vector<core::matrix4> matrices = palette(random);
            SStreams fast(Vertices, c.influences, c.stride, random);
            SStreams plain = fast;
            SSkinVerticesJob a = fast.job(matrices, c.influences, c.normalsIn, c.normalsOut);
            SSkinVerticesJob b = plain.job(matrices, c.influences, c.normalsIn, c.normalsOut);
            a.first = b.first = c.first;
            a.last = b.last = Vertices;
            skinVerticesWith(path, a);
            skinVerticesWith(ESVP_PLAIN, b);
            expectSameOutput(fast.out, plain.out, c.what);
            // Every vertex of the range is written, and nothing before it
            // or between the streams.
            for (u32 v = 0; v < Vertices; ++v) {
                const u8* at = &fast.out[v * c.stride];
                const u32 written = v < c.first ? 0 : (c.normalsOut ? 24 : 12);
                for (u32 k = written; k < c.stride; ++k) {
                    ASSERT_EQ(at[k], Untouched) << c.what << ", vertex " << v << " byte " << k;
                }
                for (u32 k = 0; k < written; k += 4) {
                    ASSERT_FALSE(at[k] == Untouched && at[k + 1] == Untouched && at[k + 2] == Untouched &&
                                 at[k + 3] == Untouched)
                        << c.what << ", vertex " << v << " float " << k / 4;
                }
            }
        }
    }
}

TEST(SkinVerticesTest, AJobWithoutMatricesOrVerticesWritesNothingOfTheMatrices) {
    std::mt19937 random(9);
    SStreams streams(4, 4, 24, random);
    const std::vector<core::matrix4> none;
    SSkinVerticesJob job = streams.job(none, 4, true, true);
    // An empty range writes nothing.
    job.first = 3;
    job.last = 1;
    skinVertices(job);
    for (u8 b : streams.out)
        ASSERT_EQ(b, Untouched);
    // No matrices: the vertices collapse to the origin.
    job.first = 0;
    job.last = 4;
    skinVertices(job);
    for (u32 v = 0; v < 4; ++v)
        for (u32 k = 0; k < 24; k += 4) {
            f32 value;
            std::memcpy(&value, &streams.out[v * 24 + k], 4);
            EXPECT_EQ(value, 0.0f) << "vertex " << v;
        }
}
