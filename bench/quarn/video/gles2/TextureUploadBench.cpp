// Uploading a 1024 x 1024 RGBA8 texture through the driver (create, bind:
// glTexImage2D from the client copy; and a changed client copy sent again
// with glTexSubImage2D) beside the bare OpenGL calls doing the same, on the
// headless llvmpipe context.

#include "CGLTexture.h"
#include "SBenchDriver.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

const u32 Size = 1024;
// Widened before multiplying, so the product is computed in size_t: 4,194,304 bytes.
const size_t Bytes = (size_t)Size * Size * 4;

// The program's shared driver and the texels every upload sends.
struct SContext {
    IVideoDriver* driver = 0;
    std::vector<u8> texels;

    SContext() : driver(SBenchDriver::get().driver), texels(Bytes) {
        // A fixed pattern that varies from byte to byte, so the upload is not one uniform colour.
        // Byte 8 gets 1048 >> 3 = 131; byte 100 gets 1637, cut to 101.
        for (size_t i = 0; i < Bytes; ++i)
            texels[i] = (u8)(i * 131u >> 3);
    }
    static SContext& get() {
        static SContext context;
        // Needed although the constructor already fetched the driver: that happens once, while
        // this call restores the driver's cached state before each benchmark.
        SBenchDriver::get();
        return context;
    }
};

STextureDesc desc() {
    STextureDesc d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = Size;
    d.height = Size;
    return d;
}

void finish(benchmark::State& state) {
    // Count the upload only once OpenGL has really taken the data.
    glFinish();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Bytes);
}

void BM_DriverCreateAndUpload(benchmark::State& state) {
    SContext& context = SContext::get();
    if (!context.driver) {
        state.SkipWithError("no OpenGL ES 2 driver");
        return;
    }
    for (auto _ : state) {
        // The texture is released at the end of each iteration, so creating and destroying it are
        // timed along with the upload.
        boost::intrusive_ptr<ITexture> texture = context.driver->createTexture("bench", desc());
        texture->setData(context.texels.data(), false, false);
        texture->bind(false);
        benchmark::DoNotOptimize(static_cast<CGLTexture*>(texture.get())->getGLName());
    }
    finish(state);
}
BENCHMARK(BM_DriverCreateAndUpload)->Unit(benchmark::kMillisecond);

void BM_BareTexImage2D(benchmark::State& state) {
    SContext& context = SContext::get();
    if (!context.driver) {
        state.SkipWithError("no OpenGL ES 2 driver");
        return;
    }
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // The default minifying filter expects mipmaps, and with level 0 alone the texture would
        // be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Size, Size, 0, GL_RGBA, GL_UNSIGNED_BYTE, context.texels.data());
        // Deleting inside the loop matches the driver benchmark, which also lets go of its texture
        // each round.
        glDeleteTextures(1, &name);
    }
    finish(state);
}
BENCHMARK(BM_BareTexImage2D)->Unit(benchmark::kMillisecond);

void BM_DriverResendChangedData(benchmark::State& state) {
    SContext& context = SContext::get();
    if (!context.driver) {
        state.SkipWithError("no OpenGL ES 2 driver");
        return;
    }
    // Creation and the first upload happen before the loop, so only the repeated sends are timed.
    boost::intrusive_ptr<ITexture> texture = context.driver->createTexture("bench", desc());
    texture->setData(context.texels.data(), false, false);
    texture->bind(false);
    for (auto _ : state) {
        // Marks the whole client copy as changed, which gives the following bind something to
        // send.
        texture->markAllDataChanged();
        texture->bind(false);
    }
    finish(state);
}
BENCHMARK(BM_DriverResendChangedData)->Unit(benchmark::kMillisecond);

void BM_BareTexSubImage2D(benchmark::State& state) {
    SContext& context = SContext::get();
    if (!context.driver) {
        state.SkipWithError("no OpenGL ES 2 driver");
        return;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Allocates the storage first, as glTexSubImage2D can only replace texels of an image that
    // already exists.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Size, Size, 0, GL_RGBA, GL_UNSIGNED_BYTE, context.texels.data());
    for (auto _ : state)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, context.texels.data());
    finish(state);
    // Deleted only after finish() has waited for the uploads and recorded the byte count.
    glDeleteTextures(1, &name);
}
BENCHMARK(BM_BareTexSubImage2D)->Unit(benchmark::kMillisecond);

} // namespace
