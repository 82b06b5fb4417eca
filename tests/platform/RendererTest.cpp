/*
 * Exercises the pps objects and the mmr renderer that publishes its progress through them. A test
 * drives a context with mmr calls, then learns the outcome from the context's state and status
 * objects, read through descriptors that the fixture opens. While a clip plays, these reads
 * themselves move it on, so adding or dropping a read shifts the values expected later. The
 * platform's state is shared between tests, which is why it is reset before and after each one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/control.h"
#include "platform/mmr.h"
#include "platform/pps.h"
#include "support/TempDataDir.h"

namespace {

// Returns at most 199 bytes, and a marker text on failure so that a failed read cannot pass for an
// empty object.
std::string readObject(int fd) {
    char buffer[200] = {0};
    ssize_t length = pps_read(fd, buffer, sizeof(buffer) - 1);
    return length < 0 ? std::string("<error>") : std::string(buffer, static_cast<size_t>(length));
}

TEST(Pps, ObjectsReadWholeAndWritesReplace) {
    kvplatform::resetForTest();
    // Cleared so that the ENOENT below can only come from this open.
    errno = 0;
    EXPECT_EQ(pps_open("/pps/test/missing", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    // O_CREAT does not help a path outside the /pps tree: it is refused even where a real file
    // exists.
    EXPECT_EQ(pps_open("/etc/passwd", O_RDONLY | O_CREAT), -1);

    int writer = pps_open("/pps/test/object", O_WRONLY | O_CREAT);
    ASSERT_GE(writer, 0);
    int reader = pps_open("/pps/test/object", O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(pps_write(writer, "@object\nkey::long value\n", 24), 24);
    EXPECT_EQ(readObject(reader), "@object\nkey::long value\n");
    EXPECT_EQ(readObject(reader), "@object\nkey::long value\n"); // every read from the start
    ASSERT_EQ(pps_write(writer, "short", 5), 5);
    // The five bytes replace all 24 of the earlier write; no tail of the longer text remains.
    EXPECT_EQ(readObject(reader), "short");

    char small[3];
    // A buffer smaller than the object gets a truncated read, not an error.
    EXPECT_EQ(pps_read(reader, small, sizeof(small)), 3);
    EXPECT_EQ(pps_write(reader, "x", 1), -1); // read-only descriptor
    EXPECT_EQ(pps_read(writer, small, sizeof(small)), -1);
    EXPECT_EQ(pps_close(reader), 0);
    EXPECT_EQ(pps_close(reader), -1);
    EXPECT_EQ(pps_read(reader, small, sizeof(small)), -1);
    pps_close(writer);
    kvplatform::resetForTest();
}

class RendererTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        m_connection = mmr_connect(nullptr);
        ASSERT_NE(m_connection, nullptr);
        m_context = mmr_context_create(m_connection, "RendererTest", 0, 0777);
        ASSERT_NE(m_context, nullptr);
        // Opened without O_CREAT, so this succeeds only because creating the context has already
        // made its objects; the context must come first.
        m_state = pps_open("/pps/services/multimedia/renderer/context/RendererTest/state", O_RDONLY);
        m_status = pps_open("/pps/services/multimedia/renderer/context/RendererTest/status", O_RDONLY);
        ASSERT_GE(m_state, 0);
        ASSERT_GE(m_status, 0);
        // Attaching needs the file to exist, but its bytes need not be a video: the playing length
        // comes from setVideoClipLength.
        ASSERT_TRUE(kvtest::writeFile("clip.mp4", std::string("not a real video")));
    }
    void TearDown() override {
        pps_close(m_state);
        pps_close(m_status);
        mmr_disconnect(m_connection);
        kvplatform::resetForTest();
    }

    mmr_connection_t* m_connection = nullptr;
    mmr_context_t* m_context = nullptr;
    // GoogleTest runs TearDown even when SetUp stops at a failed assertion, so an unopened
    // descriptor must hold -1 and not a number that could belong to another object.
    int m_state = -1;
    int m_status = -1;
};

TEST_F(RendererTest, MissingClipFailsToAttachAndCannotPlay) {
    EXPECT_EQ(mmr_input_attach(m_context, "absent.mp4", "track"), -1);
    EXPECT_EQ(mmr_error_info(m_context)->error_code, uint32_t(MMR_ERROR_MEDIA_UNAVAILABLE));
    // With nothing attached, play fails with a code of its own, which replaces the one left by the
    // attach.
    EXPECT_EQ(mmr_play(m_context), -1);
    EXPECT_EQ(mmr_error_info(m_context)->error_code, uint32_t(MMR_ERROR_INVALID_STATE));
    EXPECT_EQ(readObject(m_state), "@state\nstate::idle\n");
    // The file exists this time, so the error can only concern the input type.
    EXPECT_EQ(mmr_input_attach(m_context, "clip.mp4", "video"), -1);
    EXPECT_EQ(mmr_error_info(m_context)->error_code, uint32_t(MMR_ERROR_UNSUPPORTED_MEDIA_TYPE));
}

TEST_F(RendererTest, ClipWithoutDecoderIsFinishedAtOnce) {
    ASSERT_EQ(mmr_input_attach(m_context, "clip.mp4", "track"), 0);
    ASSERT_EQ(mmr_play(m_context), 0);
    // Play itself succeeds; that there is nothing to show appears only as a stopped state at
    // position 0.
    EXPECT_EQ(readObject(m_state), "@state\nstate::stopped\n");
    EXPECT_EQ(readObject(m_status), "@status\nposition::0\n");
}

TEST_F(RendererTest, ClipOfSomeLengthPlaysStopsSeeksAndResumes) {
    // Three is the number of state reads that report playing: two before the stop below and one
    // after the second play. Each status read during playback moves the position by 40, giving 40
    // and then 80.
    kvplatform::setVideoClipLength(3);
    ASSERT_EQ(mmr_input_attach(m_context, "file://clip.mp4", "track"), 0);
    ASSERT_EQ(mmr_play(m_context), 0);
    EXPECT_EQ(readObject(m_status), "@status\nposition::40\n");
    EXPECT_EQ(readObject(m_state), "@state\nstate::playing\n");
    EXPECT_EQ(readObject(m_status), "@status\nposition::80\n");
    EXPECT_EQ(readObject(m_state), "@state\nstate::playing\n");

    ASSERT_EQ(mmr_stop(m_context), 0);
    EXPECT_EQ(readObject(m_state), "@state\nstate::stopped\n");
    EXPECT_EQ(readObject(m_status), "@status\nposition::80\n"); // no progress while stopped
    ASSERT_EQ(mmr_seek(m_context, "1500"), 0);
    EXPECT_EQ(readObject(m_status), "@status\nposition::1500\n");
    EXPECT_EQ(mmr_seek(m_context, "12x"), -1);
    EXPECT_EQ(mmr_seek(m_context, "-5"), -1);
    EXPECT_EQ(mmr_error_info(m_context)->error_code, uint32_t(MMR_ERROR_INVALID_PARAMETER));

    ASSERT_EQ(mmr_play(m_context), 0);
    // Neither the stop nor the seek gives back the two playing reads already used, so just one of
    // the three is left.
    EXPECT_EQ(readObject(m_state), "@state\nstate::playing\n"); // the clip's last playing read
    EXPECT_EQ(readObject(m_state), "@state\nstate::stopped\n"); // and its end
}

TEST_F(RendererTest, OutputsAttachByTypeAndDetachOnce) {
    int video = mmr_output_attach(m_context, "screen:?winid=screenGroup&wingrp=screenGroup", "video");
    int audio = mmr_output_attach(m_context, "snd:/dev/snd/pcmPreferredp", "audio");
    EXPECT_GE(video, 0);
    EXPECT_GE(audio, 0);
    EXPECT_NE(video, audio);
    EXPECT_EQ(mmr_output_attach(m_context, "x", "subtitles"), -1);
    EXPECT_EQ(mmr_output_detach(m_context, unsigned(video)), 0);
    EXPECT_EQ(mmr_output_detach(m_context, unsigned(video)), -1);
}

TEST_F(RendererTest, ContextNamesAreUniqueAndDestroyingRemovesTheObjects) {
    EXPECT_EQ(mmr_context_create(m_connection, "RendererTest", 0, 0777), nullptr);
    // The name becomes one component of the object path, which a slash would split in two.
    EXPECT_EQ(mmr_context_create(m_connection, "a/b", 0, 0777), nullptr);
    mmr_context_t* other = mmr_context_create(m_connection, "Other", 0, 0777);
    ASSERT_NE(other, nullptr);
    EXPECT_GE(pps_open("/pps/services/multimedia/renderer/context/Other/state", O_RDONLY), 0);
    EXPECT_EQ(mmr_context_destroy(other), 0);
    EXPECT_EQ(pps_open("/pps/services/multimedia/renderer/context/Other/state", O_RDONLY), -1);
    EXPECT_EQ(mmr_context_destroy(other), -1);
    EXPECT_EQ(mmr_play(other), -1);
    // The error record must be non-null even for a destroyed context, because the result is
    // dereferenced here.
    EXPECT_EQ(mmr_error_info(other)->error_code, uint32_t(MMR_ERROR_UNKNOWN));
}

} // namespace
