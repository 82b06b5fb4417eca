// A frame of 2,000 textured 2D quads drawn through the 2D driver with
// batching on, beside a hand-written GLES2 program that draws the same
// quads from one vertex buffer in one call. Both finish the frame on the
// GPU (glFinish) so the times compare whole frames; the driver's figure
// also reports the draw calls the batcher made of the frame.

#include "CGLTexture.h"
#include "COpenGLES2Driver.h"
#include "SBenchDriver.h"

#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/driver/ITexture.h"

#include "support/Builtin2DEffects.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

const u32 QuadCount = 2000;
const s32 Screen = SBenchDriver::SIZE;
const s32 QuadSize = 8;

// The program's shared driver with the 2D renderers and a texture to draw.
struct SContext {
    COpenGLES2Driver* driver = 0;
    C2DDriver* drawer = 0;
    boost::intrusive_ptr<ITexture> texture;

    SContext() : driver(SBenchDriver::get().driver) {
        if (!driver)
            return;
        driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        drawer = new C2DDriver(driver);
        STextureDesc desc;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.width = desc.height = 32;
        texture = driver->createTexture("cells", desc);
        if (texture) {
            if (void* data = texture->lock())
                std::memset(data, 0xC0, 32 * 32 * 4);
            texture->unmap();
        }
    }
    static SContext& get() {
        static SContext instance;
        SBenchDriver::get();
        return instance;
    }
};

core::rect<s32> quadAt(u32 i) {
    const s32 perRow = Screen / QuadSize;
    const s32 x = (s32)(i % (u32)perRow) * QuadSize;
    const s32 y = (s32)((i / (u32)perRow) % (u32)perRow) * QuadSize;
    return core::rect<s32>(x, y, x + QuadSize, y + QuadSize);
}

void BM_2DQuadsThroughThe2DDriver(benchmark::State& state) {
    SContext& c = SContext::get();
    if (!c.driver || !c.texture) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    c.driver->setOption(IVideoDriver::EO_BATCHING, true);
    u32 drawCalls = 0;
    for (auto _ : state) {
        c.driver->beginScene();
        c.driver->clearBuffers(1);
        c.driver->beginScene2D();
        for (u32 i = 0; i < QuadCount; ++i)
            c.drawer->draw2DImage(c.texture, quadAt(i), core::rect<s32>(0, 0, 16, 16));
        c.driver->endScene2D();
        c.driver->endScene();
        glFinish();
        drawCalls = c.driver->getDrawCall2DCount() + c.driver->getDrawCallCount();
    }
    state.counters["draw calls/frame"] = drawCalls;
    state.SetItemsProcessed((int64_t)state.iterations() * QuadCount);
}

// The same quads, prepared once in one buffer: the floor a 2D frame can reach.
void BM_2DQuadsOneBufferOneCall(benchmark::State& state) {
    SContext& c = SContext::get();
    if (!c.driver || !c.texture) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    const char* vertexText = "attribute vec2 position;\n"
                             "attribute vec2 texcoord;\n"
                             "varying vec2 uv;\n"
                             "void main() { uv = texcoord; gl_Position = vec4(position, 0.0, 1.0); }\n";
    GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    glShaderSource(stages[0], 1, &vertexText, 0);
    const char* fragment = "precision mediump float;\n"
                           "uniform sampler2D diffuseMap;\n"
                           "varying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(diffuseMap, uv); }\n";
    glShaderSource(stages[1], 1, &fragment, 0);
    const GLuint program = glCreateProgram();
    for (GLuint s : stages) {
        glCompileShader(s);
        glAttachShader(program, s);
    }
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texcoord");
    glLinkProgram(program);

    std::vector<f32> vertices;
    vertices.reserve(QuadCount * 6 * 4);
    for (u32 i = 0; i < QuadCount; ++i) {
        const core::rect<s32> r = quadAt(i);
        const f32 x0 = r.UpperLeftCorner.X * 2.f / Screen - 1.f, x1 = r.LowerRightCorner.X * 2.f / Screen - 1.f;
        const f32 y0 = 1.f - r.UpperLeftCorner.Y * 2.f / Screen, y1 = 1.f - r.LowerRightCorner.Y * 2.f / Screen;
        const f32 q[6][4] = {{x0, y0, 0, 0}, {x0, y1, 0, .5f}, {x1, y0, .5f, 0},
                             {x1, y0, .5f, 0}, {x0, y1, 0, .5f}, {x1, y1, .5f, .5f}};
        for (const auto& v : q)
            vertices.insert(vertices.end(), v, v + 4);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(f32)), vertices.data(), GL_STATIC_DRAW);
    c.texture->bind();
    const GLuint textureName = static_cast<CGLTextureBase*>(c.texture.get())->getGLName();

    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textureName);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, (const void*)0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(QuadCount * 6));
        glFinish();
    }
    state.counters["draw calls/frame"] = 1;
    state.SetItemsProcessed((int64_t)state.iterations() * QuadCount);

    glDisableVertexAttribArray(1);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    glDeleteShader(stages[0]);
    glDeleteShader(stages[1]);
    // The driver's caches must not trust what this run changed behind them.
    c.driver->restoreShadowState();
    for (u32 type = 0; type < EBT_COUNT; ++type)
        c.driver->forgetBuffer((E_BUFFER_TYPE)type, buffer);
}

BENCHMARK(BM_2DQuadsThroughThe2DDriver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_2DQuadsOneBufferOneCall)->Unit(benchmark::kMicrosecond);

} // namespace
