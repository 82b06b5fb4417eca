// Loading and validating a database of 10,000 node records and a large
// geometry (about 2 MB), beside a plain read of the same file into memory.
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/io/fileFactories.h"
#include "quarn/res/CContainer.h"
#include "writers/ColladaDbWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

// Together with the geometry these give the size in the header: 10,000 nodes of 80 bytes are
// 800,000, 50,000 vertices of three 4-byte values are 600,000, and 150,000 4-byte indices are
// 600,000, so 2,000,000 bytes before the small records.
const unsigned NodeCount = 10000;
const unsigned VertexCount = 50000;

std::vector<unsigned char> makeDatabase() {
    kvwriters::ColladaDbWriter db;
    const uint32_t scene = db.library(kvwriters::ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "scene");
    const uint32_t nodes = db.array(NodeCount, 80);
    db.counted(scene + 8, NodeCount, nodes);
    // Records lie 80 bytes apart, so node 2 starts at nodes + 160. The stride has to match the
    // element size given to db.array above.
    for (unsigned n = 0; n < NodeCount; ++n) {
        db.text(nodes + 80 * n, "node" + std::to_string(n));
        db.f32(nodes + 80 * n + 40, 1.0f);
        db.u32(nodes + 80 * n + 52, 1);
    }
    const uint32_t geometry = db.library(kvwriters::ColladaDbWriter::GEOMETRIES, 1, 16);
    db.text(geometry, "big");
    const uint32_t mesh = db.array(1, 44);
    db.pointer(geometry + 12, mesh);
    const uint32_t source = db.array(1, 20);
    const uint32_t values = db.array(3 * VertexCount, 4);
    db.u32(source, 6);
    db.u32(source + 4, 3);
    // This count is in single values, not vertices: 150,000, the same number that sized the values
    // array.
    db.u32(source + 8, 3 * VertexCount);
    db.pointer(source + 12, values);
    db.counted(mesh + 4, 1, source);
    const uint32_t group = db.array(1, 56);
    const uint32_t indices = db.array(VertexCount * 3, 4);
    // The indices run 0 to 49,999 three times over, so the largest is VertexCount - 1, the value
    // stored at group + 36 below. Change one and the other must follow.
    for (unsigned i = 0; i < VertexCount * 3; ++i)
        db.u32(indices + 4 * i, i % VertexCount);
    for (uint32_t s = 12; s < 30; ++s)
        db.u8(group + s, 0xFF);
    // Has to come after the loop, which fills bytes 12 to 29 with 0xFF and would overwrite this
    // zero.
    db.u8(group + 12, 0);
    db.u32(group + 36, VertexCount - 1);
    db.u32(group + 40, VertexCount * 3);
    db.pointer(group + 44, indices);
    db.counted(mesh + 12, 1, group);
    return db.build();
}

// Built on the first call and kept until the program ends. Each benchmark calls it before its
// loop, so building is not timed, and views of the bytes stay valid throughout.
const std::vector<unsigned char>& database() {
    static const std::vector<unsigned char> bytes = makeDatabase();
    return bytes;
}

void BM_PlainRead(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = database();
    // Allocated once outside the loop, so a round pays for the file object and the read but not
    // for a fresh buffer.
    std::vector<unsigned char> copy(bytes.size());
    for (auto _ : state) {
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "db", false);
        file->read(copy.data(), static_cast<unsigned>(copy.size()));
        file->drop();
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainRead);

void BM_LoadAndValidate(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = database();
    for (auto _ : state) {
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "db", false);
        boost::intrusive_ptr<collada::CDatabaseImage> image =
            collada::CDatabaseImage::create(res::CContainer::load(file, 0));
        // The file is released before the image is looked at. The image goes at the end of each
        // round, so its release is timed too.
        file->drop();
        if (!image)
            state.SkipWithError("database refused");
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadAndValidate);

void BM_ViewAndValidate(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = database();
    for (auto _ : state) {
        // The container is made straight from the bytes with no file object between, so the gap to
        // BM_LoadAndValidate is the cost of going through a file.
        boost::intrusive_ptr<collada::CDatabaseImage> image = collada::CDatabaseImage::create(
            res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "db", 0));
        if (!image)
            state.SkipWithError("database refused");
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ViewAndValidate);

} // namespace
