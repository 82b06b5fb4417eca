// The texture-unit and buffer binding caches on their own, on a headless
// context: which calls reach OpenGL (counted by the recording table) and
// what OpenGL holds afterwards.
#include "CGLBufferBindingCache.h"
#include "CGLCallRecorder.h"
#include "CGLTextureUnitCache.h"

#include "support/HeadlessGL.h"

#include <gtest/gtest.h>

namespace quarn {
namespace video {
namespace {

using detail::CGLCallRecorder;

class GLBindingCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_gl.open(8, 8));
        detail::loadGLFunctions();
    }
    static GLint integer(GLenum name) {
        GLint value = 0;
        detail::gl().glGetIntegerv(name, &value);
        return value;
    }
    kvtest::HeadlessGL m_gl;
};

TEST_F(GLBindingCache, TextureUnitsActivateOncePerChangeAndRecordWithoutCalls) {
    CGLTextureUnitCache units;
    // Stand-ins for texture addresses: the cache never reads through them.
    ITexture* const a = reinterpret_cast<ITexture*>(0x10);
    ITexture* const b = reinterpret_cast<ITexture*>(0x20);
    CGLCallRecorder calls;
    units.activate(0);
    EXPECT_EQ(0u, calls.total()) << "unit 0 is active from the start";
    units.activate(3);
    units.activate(3);
    EXPECT_EQ(1u, calls.count(detail::EGLE_glActiveTexture));
    EXPECT_EQ(GL_TEXTURE0 + 3, integer(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(3u, units.getActiveUnit());

    units.set(ETT_2D, 3, a);
    units.set(ETT_2D, 5, a);
    units.set(ETT_CUBE_MAP, 3, b);
    EXPECT_EQ(1u, calls.totalIssued()) << "recording an entry issues nothing";
    EXPECT_TRUE(units.isOnActiveUnit(ETT_2D, a));
    EXPECT_FALSE(units.isOnActiveUnit(ETT_2D, b));
    EXPECT_EQ(b, units.get(ETT_CUBE_MAP, 3));

    // Outside the table: read as empty, never written.
    units.set(ETT_2D, CGLTextureUnitCache::UNIT_COUNT, a);
    EXPECT_EQ(nullptr, units.get(ETT_2D, CGLTextureUnitCache::UNIT_COUNT));
    EXPECT_EQ(nullptr, units.get(ETT_COUNT, 0));

    units.forget(a);
    EXPECT_EQ(nullptr, units.get(ETT_2D, 3));
    EXPECT_EQ(nullptr, units.get(ETT_2D, 5));
    EXPECT_EQ(b, units.get(ETT_CUBE_MAP, 3));
    units.forgetAll();
    EXPECT_EQ(nullptr, units.get(ETT_CUBE_MAP, 3));
    EXPECT_EQ(3u, units.getActiveUnit()) << "forgetting entries keeps the active unit, which OpenGL still has";
}

TEST_F(GLBindingCache, BuffersBindOncePerNameAndForgottenNamesBindAgain) {
    GLuint names[2] = {0, 0};
    detail::gl().glGenBuffers(2, names);
    CGLBufferBindingCache buffers;
    CGLCallRecorder calls;
    buffers.bind(EBT_VERTEX, names[0]);
    buffers.bind(EBT_VERTEX, names[0]);
    buffers.bind(EBT_INDEX, names[1]);
    EXPECT_EQ(2u, calls.count(detail::EGLE_glBindBuffer));
    EXPECT_EQ((GLint)names[0], integer(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ((GLint)names[1], integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));

    // Forgetting another name keeps the entry; forgetting the bound one
    // makes the same name bind again (OpenGL reuses deleted names).
    buffers.forget(EBT_VERTEX, names[1]);
    EXPECT_EQ(names[0], buffers.getBound(EBT_VERTEX));
    buffers.forget(EBT_VERTEX, names[0]);
    EXPECT_EQ(0u, buffers.getBound(EBT_VERTEX));
    calls.reset();
    buffers.bind(EBT_VERTEX, names[0]);
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBindBuffer));

    // Foreign code unbinds both: reissuing puts the recorded names back.
    detail::gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    detail::gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    buffers.reissue();
    EXPECT_EQ((GLint)names[0], integer(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ((GLint)names[1], integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));

    // A type without an OpenGL target is ignored.
    calls.reset();
    buffers.bind(EBT_PIXEL_PACK, names[0]);
    EXPECT_EQ(0u, calls.total());
    EXPECT_EQ(0u, buffers.getBound(EBT_PIXEL_PACK));
    detail::gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    detail::gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    detail::gl().glDeleteBuffers(2, names);
}

} // namespace
} // namespace video
} // namespace quarn
