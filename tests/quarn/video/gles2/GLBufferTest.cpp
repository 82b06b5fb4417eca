// OpenGL buffers on the headless context: client memory until a drawing
// usage, the OpenGL object and upload on the next bind, the write mapping
// through OpenGL and its client fallback, allocation failure, clones.

#include "CGLBuffer.h"
#include "CGLCallRecorder.h"
#include "GLResourceTestFixture.h"

#include "support/CCaptureLogger.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace quarn;
using namespace quarn::video;
using detail::CGLCallRecorder;

namespace {

// Each test makes a buffer with makeBuffer, gives it a drawing usage, calls bindImpl directly and
// then compares flags, OpenGL names and recorded calls. The argument of bindImpl says whether the
// client copy may go once OpenGL holds the data. m_buffer is the only owner the fixture keeps, so
// a second makeBuffer call releases the previous buffer and the raw pointer returned for it must
// not be used again.
class GLBufferTest : public kvtest::GLResourceTest {
protected:
    // A vertex buffer over an owned copy of bytes 0, 1, 2, ...
    CGLBuffer* makeBuffer(E_BUFFER_TYPE type, u32 size) {
        // A size of 0 passes a null pointer, so an empty buffer starts without any client block.
        u8* data = size ? new u8[size] : 0;
        // Byte i holds i, which lets a later check recognise surviving contents: byte 7 must still
        // read 7.
        for (u32 i = 0; i < size; ++i)
            data[i] = (u8)i;
        m_buffer = m_driver->createBuffer(type, EBU_STATIC, size, data, true);
        return static_cast<CGLBuffer*>(m_buffer.get());
    }
    // Asks OpenGL itself for the size. The raw bind goes past the binding cache and uses
    // GL_ARRAY_BUFFER whatever the buffer's type, so the name the cache records for that target is
    // bound again before returning; otherwise cache and OpenGL would disagree. The start value -1
    // keeps a failed query from looking like an empty buffer.
    GLint glBufferSize(const CGLBuffer* buffer) const {
        GLint size = -1;
        glBindBuffer(GL_ARRAY_BUFFER, buffer->getGLName());
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, m_driver->getBufferBindings().getBound(EBT_VERTEX));
        return size;
    }
    // The buffer goes first because its destruction also clears its entry in the driver's binding
    // cache, which has to happen before the base class cleans up.
    void TearDown() override {
        m_buffer = 0;
        kvtest::GLResourceTest::TearDown();
    }

    boost::intrusive_ptr<IBuffer> m_buffer;
};

TEST_F(GLBufferTest, StaysInClientMemoryUntilItsOwnerGivesItADrawingUsage) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 64);
    EXPECT_EQ(EBU_SYSTEM, buffer->getUsage()) << "the requested usage is not used";
    {
        // The block ends this recorder before the usage changes, so the second recorder below
        // counts the upload alone.
        CGLCallRecorder calls;
        buffer->bindImpl(false);
        EXPECT_EQ(0u, calls.total()) << "a System buffer asks nothing of OpenGL";
    }
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_EQ(0u, buffer->getGLName());

    buffer->setUsage(EBU_STATIC);
    CGLCallRecorder calls;
    buffer->bindImpl(false);
    // An assertion that stops the test, since the size query below needs a real name to bind.
    ASSERT_NE(0u, buffer->getGLName());
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DIRTY));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBufferData));
    EXPECT_EQ(64, glBufferSize(buffer));
    EXPECT_TRUE(buffer->getData() != 0) << "the client copy stays unless the bind asks to drop it";
    EXPECT_EQ(buffer->getGLName(), m_driver->getBufferBindings().getBound(EBT_VERTEX));

    // Bound and clean: nothing more to send.
    calls.reset();
    buffer->bindImpl(true);
    EXPECT_EQ(0u, calls.count(detail::EGLE_glBufferData) + calls.count(detail::EGLE_glBufferSubData));
    EXPECT_TRUE(buffer->getData() == 0) << "the copy goes once OpenGL holds the data";
    // The size is kept apart from the client copy and survives its release.
    EXPECT_EQ(64u, buffer->getSize());
}

TEST_F(GLBufferTest, TypesWithoutAnOpenGLTargetAndEmptyBuffers) {
    CGLBuffer* pixels = makeBuffer(EBT_PIXEL_UNPACK, 16);
    pixels->setUsage(EBU_DYNAMIC);
    pixels->bindImpl(false);
    EXPECT_EQ(0u, pixels->getGLName());
    EXPECT_FALSE(pixels->hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));

    // Replaces m_buffer, so the pixel buffer is released here and its pointer is dead from now on.
    CGLBuffer* empty = makeBuffer(EBT_VERTEX, 0);
    empty->setUsage(EBU_STATIC);
    CGLCallRecorder calls;
    empty->bindImpl(false);
    // The name is still generated for size 0; only the data call is left out.
    EXPECT_NE(0u, empty->getGLName());
    EXPECT_TRUE(empty->hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glBufferData)) << "an empty buffer sends no data";
}

TEST_F(GLBufferTest, ChangedClientDataIsSentAtTheNextBind) {
    CGLBuffer* buffer = makeBuffer(EBT_INDEX, 32);
    buffer->setUsage(EBU_DYNAMIC);
    buffer->bindImpl(false);
    ASSERT_NE(0u, buffer->getGLName());
    // Client mapping hands out the client copy itself, so the write below changes what the next
    // bind uploads, and unmap leaves the buffer dirty.
    u8* client = static_cast<u8*>(buffer->map(EBMA_CLIENT_WRITE));
    ASSERT_EQ(buffer->getData(), client);
    client[0] = 0xAB;
    buffer->unmap();
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_DIRTY));
    CGLCallRecorder calls;
    buffer->bindImpl(false);
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBufferData));
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DIRTY));
    EXPECT_EQ(buffer->getGLName(), m_driver->getBufferBindings().getBound(EBT_INDEX));
}

TEST_F(GLBufferTest, WriteMappingGoesThroughOpenGLAndUnmapEndsIt) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 64);
    buffer->setUsage(EBU_STATIC);
    // The first bind uploads and keeps the client copy, the second finds the buffer clean and
    // drops it. While a copy exists, a write mapping returns that copy, so this step is what
    // forces the mapping through OpenGL.
    buffer->bindImpl(false);
    buffer->bindImpl(true);
    ASSERT_TRUE(buffer->getData() == 0) << "OpenGL alone holds the data";
    void* mapped = buffer->map(EBMA_WRITE);
    ASSERT_TRUE(mapped != 0);
    EXPECT_EQ(mapped, buffer->getMappedPtr());
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_DRIVER_MAPPED));
    // The state is 65 here for EBMA_WRITE and 5 * 32 + 1 = 161 for EBMA_READ_WRITE in the fallback
    // test; unmap brings it back to 0.
    EXPECT_EQ(2 * 32 + 1, buffer->getMapState());
    std::memset(mapped, 0x5A, 64);
    buffer->unmap();
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DRIVER_MAPPED));
    EXPECT_TRUE(buffer->getMappedPtr() == 0);
    EXPECT_EQ(0, buffer->getMapState());
}

TEST_F(GLBufferTest, WritesWhileAClientCopyExistsGoToItAndReachOpenGLAtTheNextBind) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 16);
    buffer->setUsage(EBU_STATIC);
    buffer->bindImpl(false);
    u8* mapped = static_cast<u8*>(buffer->map(EBMA_WRITE));
    ASSERT_EQ(buffer->getData(), mapped);
    std::memset(mapped, 7, 16);
    buffer->unmap();
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_STALE_CLIENT_COPY));
    const u8* current = static_cast<const u8*>(buffer->map(EBRMA_CURRENT));
    ASSERT_TRUE(current != 0);
    EXPECT_EQ(7, current[15]) << "the copy holds what was written";
    buffer->unmap();
    CGLCallRecorder calls;
    buffer->bindImpl(false);
    // Either upload call will do, as long as exactly one is made.
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBufferData) + calls.count(detail::EGLE_glBufferSubData));
}

TEST_F(GLBufferTest, FailedOpenGLMappingFallsBackToTheClientCopyMarkedDirty) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 64);
    buffer->setUsage(EBU_STATIC);
    buffer->bindImpl(false);
    kvtest::SFaultyGL::failMapBuffer = true;
    void* mapped = buffer->map(EBMA_WRITE);
    EXPECT_EQ(buffer->getData(), mapped);
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DRIVER_MAPPED));
    // The flag is already set while the buffer is mapped, before unmap.
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_DIRTY));
    buffer->unmap();
    CGLCallRecorder calls;
    buffer->bindImpl(false);
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBufferData)) << "the client copy is sent on the next use";

    // Read-write through OpenGL is not offered by ES 2: the client copy serves.
    kvtest::SFaultyGL::failMapBuffer = false;
    EXPECT_EQ(buffer->getData(), buffer->map(EBMA_READ_WRITE));
    EXPECT_EQ(5 * 32 + 1, buffer->getMapState());
    buffer->unmap();
}

TEST_F(GLBufferTest, AllocationFailureKeepsTheBufferInClientMemoryForGood) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 64);
    buffer->setUsage(EBU_STATIC);
    CCaptureLogger log;
    kvtest::SFaultyGL::failBufferData = true;
    buffer->bindImpl(true);
    // Switched off before the first assertion: a failed ASSERT returns from the test at once and
    // would leave the static switch on.
    kvtest::SFaultyGL::failBufferData = false;
    EXPECT_EQ(0u, buffer->getGLName());
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_DRIVER_STORAGE_FAILED));
    EXPECT_EQ(IBuffer::USAGE_CLIENT_MEMORY, buffer->getUsage());
    ASSERT_TRUE(buffer->getData() != 0) << "a failed upload never drops the only copy";
    EXPECT_EQ(7, static_cast<const u8*>(buffer->getData())[7]);
    EXPECT_EQ(0u, m_driver->getBufferBindings().getBound(EBT_VERTEX));
    EXPECT_TRUE(log.contains("could not be allocated", ELL_WARNING));

    CGLCallRecorder calls;
    buffer->bindImpl(false);
    // The failure is remembered: a later bind does not try the allocation again and makes no
    // OpenGL call at all.
    EXPECT_EQ(0u, calls.total());
}

TEST_F(GLBufferTest, ClonesCopyOwnedDataAndZeroWhatOnlyOpenGLHolds) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 16);
    boost::intrusive_ptr<IBuffer> clone = buffer->clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(buffer->getData(), clone->getData());
    EXPECT_EQ(0, std::memcmp(buffer->getData(), clone->getData(), 16));
    EXPECT_TRUE(clone->hasFlag(IBuffer::EF_OWNS_DATA));

    buffer->setUsage(EBU_STATIC);
    buffer->bindImpl(true);
    ASSERT_TRUE(buffer->getData() == 0);
    // Made after the first clone, so the warning found below can only come from cloning a buffer
    // whose data OpenGL alone holds.
    CCaptureLogger log;
    boost::intrusive_ptr<IBuffer> blind = buffer->clone();
    ASSERT_TRUE(blind);
    EXPECT_EQ(16u, blind->getSize());
    ASSERT_TRUE(blind->getData() != 0);
    const u8 zeros[16] = {};
    EXPECT_EQ(0, std::memcmp(zeros, blind->getData(), 16));
    EXPECT_TRUE(log.contains("cannot be read back", ELL_WARNING));
}

TEST_F(GLBufferTest, DestroyingABoundBufferFreesItsNameAndTheCacheEntry) {
    CGLBuffer* buffer = makeBuffer(EBT_VERTEX, 8);
    buffer->setUsage(EBU_STATIC);
    buffer->bindImpl(false);
    const GLuint name = buffer->getGLName();
    ASSERT_NE(0u, name);
    ASSERT_TRUE(buffer->map(EBMA_WRITE) != 0);
    m_buffer = 0; // destroyed while mapped through OpenGL
    EXPECT_EQ(GL_FALSE, glIsBuffer(name));
    // A stale entry would be harmful, because OpenGL may give the freed name to a new buffer,
    // whose first bind would then be skipped as already done.
    EXPECT_EQ(0u, m_driver->getBufferBindings().getBound(EBT_VERTEX));
    EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
}

} // namespace
