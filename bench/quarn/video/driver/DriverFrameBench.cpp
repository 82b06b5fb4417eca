// The driver's cost around immediate drawing: a null-driver frame of 1,000
// debug lines (borrowing the vertices, building a primitive stream, passing
// draw to drawImpl, the frame counters) beside a loop that only fills the
// same 16-byte vertices into an array.
#include "quarn/core/CConsoleLogger.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

const u32 LineCount = 1000;

core::vector3df lineEnd(u32 i) { return core::vector3df((f32)i, (f32)(i & 15), 1.0f); }

void DriverFrameOf1000Lines(benchmark::State& state) {
    // Driver construction notes the missing file system; not what is measured.
    ILogger* previous = os::Printer::setLogger(0);
    quarn::init();
    CNullDriver* driver = createNullDriver(SDriverCreationParameters());
    const core::vector3df origin(0, 0, 0);
    const SColor color(255, 255, 255, 255);
    for (auto _ : state) {
        driver->beginScene();
        for (u32 i = 0; i < LineCount; ++i)
            driver->draw3DLine(origin, lineEnd(i), color);
        driver->endScene();
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
    driver->drop();
    quarn::exit();
    os::Printer::setLogger(previous);
}
BENCHMARK(DriverFrameOf1000Lines);

// The same vertices, written to memory only.
void FillLineVerticesOnly(benchmark::State& state) {
    struct SVertex {
        SColor color;
        f32 x, y, z;
    };
    std::vector<SVertex> vertices(2 * LineCount);
    const SColor color(255, 255, 255, 255);
    for (auto _ : state) {
        for (u32 i = 0; i < LineCount; ++i) {
            const core::vector3df end = lineEnd(i);
            vertices[2 * i] = SVertex{color, 0, 0, 0};
            vertices[2 * i + 1] = SVertex{color, end.X, end.Y, end.Z};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}
BENCHMARK(FillLineVerticesOnly);

} // namespace
