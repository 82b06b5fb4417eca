// Interactive music through the decoder contract: files from our writer,
// played by the native decoder's cursors and their mixer, against output
// the tests work out from the source PCM and the rules' arithmetic.

#include "corva/Console.h"
#include "corva/DecoderNative.h"
#include "corva/DecoderNativeCursor.h"
#include "corva/StreamMemoryBuffer.h"

#include "writers/NativeMusicWriter.h"

#include "NativeMusicFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace corva;
using corvatest::ramp;
using corvatest::referenceImaDecode;
using kvwriters::NativeMusicWriter;

namespace {

typedef std::vector<int16_t> Pcm;

// A file in memory, its decoder and any number of cursors over it.
class SPlayback {
public:
    explicit SPlayback(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {
        StreamMemoryBufferParams params{m_bytes.data(), static_cast<int>(m_bytes.size()), false, false};
        m_stream.reset(new StreamMemoryBuffer(&params));
    }
    ~SPlayback() {
        for (std::size_t i = 0; i < m_cursors.size(); ++i) {
            decoder.DestroyCursor(m_cursors[i]);
            m_stream->DestroyCursor(m_streams[i]);
        }
        Console::DestroyInstance();
    }
    DecoderNativeCursor* cursor() {
        m_streams.push_back(m_stream->CreateNewCursor());
        m_cursors.push_back(static_cast<DecoderNativeCursor*>(decoder.CreateNewCursor(m_streams.back())));
        return m_cursors.back();
    }

    DecoderNative decoder;

private:
    std::vector<unsigned char> m_bytes;
    std::unique_ptr<StreamMemoryBuffer> m_stream;
    std::vector<StreamCursorInterface*> m_streams;
    std::vector<DecoderNativeCursor*> m_cursors;
};

// Decodes in requests of `bytes` until `frames` frames came or the music ended.
Pcm decode(DecoderNativeCursor* cursor, int bytes, std::size_t frames) {
    const int channels = cursor->GetTrackParams().numChannels;
    Pcm out;
    std::vector<int16_t> buffer(static_cast<std::size_t>(bytes / 2 + 1));
    while (out.size() < frames * std::size_t(channels)) {
        const int got = cursor->Decode(buffer.data(), bytes);
        if (got <= 0)
            break;
        EXPECT_EQ(got % (2 * channels), 0);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
    }
    return out;
}

Pcm frames(const Pcm& pcm, int channels, int from, int to) { // [from, to] inclusive
    return Pcm(pcm.begin() + from * channels, pcm.begin() + (to + 1) * channels);
}

void append(Pcm& to, const Pcm& more) { to.insert(to.end(), more.begin(), more.end()); }

// The first sample where two outputs differ, or -1.
long firstDifference(const Pcm& a, const Pcm& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// Two states, "calm" (playlist 0) and "busy" (playlist 1), each a looping
// sequential group of one segment, and one rule for every change of state.
struct STwoStates {
    Pcm a, b;
    int entryA = 100, exitA = 900, entryB = 50, exitB = 700;
    NativeMusicWriter::SRule rule;
    int loopsA = 1;
    int startModeB = 0;
    bool ruleBetweenEqualStates = false;

    std::vector<unsigned char> build(int rate, bool adpcm = false) const {
        NativeMusicWriter w;
        if (adpcm)
            w.formatImaAdpcm(1, uint32_t(rate), 256);
        else
            w.formatPcm(1, uint32_t(rate));
        w.segment(a);
        w.segment(b);
        w.cue(0, entryA).cue(0, exitA).cue(1, entryB).cue(1, exitB);
        w.state("calm", 0);
        w.state("busy", 1);
        const int r = w.rule(rule);
        const int same = ruleBetweenEqualStates ? r : -1;
        w.transition(0, same, false).transition(0, r, false); // calm to calm, calm to busy
        w.transition(1, r, false).transition(1, same, false);
        for (int p = 0; p < 2; ++p) {
            w.playlist(0, -1);
            w.group(p, 0, 0, -1, -1);
            w.element(p, 0, p, p == 0 ? 0 : startModeB, 0, p == 0 ? loopsA : 1, 1);
        }
        if (ruleBetweenEqualStates)
            w.element(0, 0, 1, 0, 0, 1, 1); // calm plays both segments in turn
        return w.build();
    }
};

Pcm constant(int frames, int16_t value) { return Pcm(std::size_t(frames), value); }

int16_t saturate(int value) { return int16_t(std::max(-32768, std::min(32767, value))); }

// A sample at a Q30 gain, as the mixer scales it.
int scaled(int16_t sample, int gain) { return (sample * (gain >> 15)) >> 15; }

} // namespace

// Segments played one after another reach the output exactly as their
// source PCM (PCM), or as our own decode of the writer's nibbles (IMA
// ADPCM), whatever the request size, and the music ends after the last.
TEST(DecoderNativeTest, SegmentsDecodeSampleExactAgainstTheirSource) {
    struct SCase {
        const char* name;
        uint16_t tag, channels, blockSize;
    } const cases[] = {
        {"PCM mono", NativeMusicWriter::TAG_PCM, 1, 2},
        {"PCM stereo", NativeMusicWriter::TAG_PCM, 2, 4},
        {"IMA ADPCM mono", NativeMusicWriter::TAG_IMA_ADPCM, 1, 256},
        {"IMA ADPCM stereo", NativeMusicWriter::TAG_IMA_ADPCM, 2, 2048},
    };
    for (const SCase& c : cases) {
        const Pcm a = ramp(5000, c.channels, 1), b = ramp(333, c.channels, 2);
        auto format = [&](NativeMusicWriter& w) -> NativeMusicWriter& {
            return c.tag == NativeMusicWriter::TAG_PCM ? w.formatPcm(c.channels, 22050)
                                                       : w.formatImaAdpcm(c.channels, 22050, c.blockSize);
        };
        NativeMusicWriter w;
        format(w);
        w.segment(a);
        w.segment(b);
        w.state("idle", 0);
        w.playlist(0, 1);
        w.group(0, 0, 0, 1, 100);
        w.element(0, 0, 0, 0, 0, 1, 1);
        w.element(0, 0, 1, 0, 0, 1, 1);
        Pcm expected;
        if (c.tag == NativeMusicWriter::TAG_PCM) {
            expected = a;
            append(expected, b);
        } else {
            for (const Pcm* segment : {&a, &b}) {
                NativeMusicWriter alone;
                format(alone).segment(*segment);
                append(expected, referenceImaDecode(alone.audio(), c.channels, c.blockSize,
                                                    int(segment->size() / c.channels)));
            }
        }
        for (int request : {4096, 1234, 6}) {
            SCOPED_TRACE(std::string(c.name) + ", request " + std::to_string(request));
            SPlayback playback(w.build());
            DecoderNativeCursor* cursor = playback.cursor();
            ASSERT_EQ(cursor->GetTrackParams().numChannels, c.channels);
            EXPECT_EQ(cursor->GetTrackParams().samplingRate, 22050);
            EXPECT_EQ(cursor->GetTrackParams().numSamples, 0);
            const Pcm out = decode(cursor, request, expected.size() + 1000);
            EXPECT_EQ(firstDifference(out, expected), -1);
            EXPECT_FALSE(cursor->HasData());
            int16_t rest[64];
            EXPECT_EQ(cursor->Decode(rest, sizeof(rest)), 0);
        }
    }
}

// A segment with an entry cue and three loops: the first pass starts where
// the element says (its first frame), later passes at the entry cue; end
// mode 1 plays the tail past the exit cue after the third pass, and the
// next element follows without a gap.
TEST(DecoderNativeTest, LoopsRestartAtTheEntryCueAndTheTailFollowsTheLastPass) {
    const Pcm a = ramp(1000, 1, 3), b = ramp(300, 1, 4);
    NativeMusicWriter w;
    w.formatPcm(1, 8000);
    w.segment(a);
    w.segment(b);
    w.cue(0, 100).cue(0, 899);
    w.state("idle", 0);
    w.playlist(0, 1);
    w.group(0, 0, 0, 1, 100);
    w.element(0, 0, 0, 1, 1, 3, 1);
    w.element(0, 0, 1, 0, 0, 1, 1);
    Pcm expected = frames(a, 1, 0, 899);
    append(expected, frames(a, 1, 100, 899));
    append(expected, frames(a, 1, 100, 899));
    // The tail of the last pass sounds together with the next segment.
    Pcm tail = frames(a, 1, 900, 999);
    Pcm following = b;
    for (std::size_t i = 0; i < tail.size(); ++i)
        following[i] = int16_t(std::max(-32768, std::min(32767, following[i] + tail[i])));
    append(expected, following);
    for (int request : {2000, 128, 37 * 2}) {
        SCOPED_TRACE(request);
        SPlayback playback(w.build());
        const Pcm out = decode(playback.cursor(), request, expected.size() + 100);
        EXPECT_EQ(firstDifference(out, expected), -1);
    }
}

// A change of state synchronised on the exit cue: the current segment plays
// on to its exit cue, and the new state's segment starts at its entry cue on
// that very frame, wherever the buffers fall.
TEST(DecoderNativeTest, StateChangesSwitchAtTheExitCue) {
    STwoStates music;
    music.a = ramp(1000, 1, 5);
    music.b = ramp(800, 1, 6);
    music.rule.sync = 6;
    const Pcm expectedLoop = frames(music.a, 1, music.entryA, music.exitA);
    for (int request : {200, 192, 14, 2000}) {
        SCOPED_TRACE(request);
        SPlayback playback(music.build(8000));
        DecoderNativeCursor* cursor = playback.cursor();
        // Calm loops its segment from the entry to the exit cue.
        const std::size_t before = 1000;
        Pcm out = decode(cursor, request, before);
        cursor->SetInteractiveMusicState("busy");
        append(out, decode(cursor, request, 3000));
        ASSERT_GT(out.size(), before);

        // Where the request was applied: the calm pass it fell in ends at
        // its exit cue; busy's entry cue sounds on that frame.
        const std::size_t applied = (before + request / 2 - 1) / (request / 2) * (request / 2);
        const std::size_t pass = expectedLoop.size();
        const std::size_t switchFrame = (applied / pass + 1) * pass - 1;
        Pcm expected;
        while (expected.size() < switchFrame)
            append(expected, expectedLoop);
        expected.resize(switchFrame);
        const Pcm busy = frames(music.b, 1, music.entryB, music.exitB);
        Pcm joined = busy;
        joined[0] = int16_t(std::max(-32768, std::min(32767, joined[0] + music.a[std::size_t(music.exitA)])));
        append(expected, joined);
        // Busy's playlist loops its segment on.
        while (expected.size() < out.size())
            append(expected, busy);
        expected.resize(out.size());
        EXPECT_EQ(firstDifference(out, expected), -1);
    }
}

// A change at once with fades: the calm segment fades out over 128 frames
// from where it stands, the busy one stays silent for 128 frames and then
// fades in over 128 (gains in Q30, applied as (s * (g >> 15)) >> 15).
TEST(DecoderNativeTest, FadesFollowTheRuleArithmetic) {
    STwoStates music;
    music.a = ramp(4000, 1, 7);
    music.b = ramp(3000, 1, 8);
    music.exitA = 3900;
    music.exitB = 2900;
    music.rule.sync = 0;
    music.rule.fadeOut = 1.0f / 64;   // 128 frames at 8192 Hz
    music.rule.fadeIn = 1.0f / 64;    // 128 frames
    music.rule.fadeInEnd = 1.0f / 32; // ends 256 frames after the switch
    const int request = 2 * 300;
    SPlayback playback(music.build(8192));
    DecoderNativeCursor* cursor = playback.cursor();
    const Pcm before = decode(cursor, request, 900);
    ASSERT_EQ(before.size(), 900u);
    cursor->SetInteractiveMusicState("busy");
    const Pcm after = decode(cursor, request, 600);
    ASSERT_EQ(after.size(), 600u);

    const int from = music.entryA + 900; // calm's position at the switch
    const int unity = 1 << 30;
    for (int i = 0; i < 600; ++i) {
        int sum = 0;
        if (i < 128) {
            const int gain = unity + i * (-unity / 128);
            sum += (music.a[std::size_t(from + i)] * (gain >> 15)) >> 15;
        }
        const int16_t busy = music.b[std::size_t(music.entryB + i)];
        if (i >= 128 && i < 256) {
            const int gain = (i - 128) * (unity / 128);
            sum += (busy * (gain >> 15)) >> 15;
        } else if (i >= 256) {
            sum += busy;
        }
        ASSERT_EQ(after[std::size_t(i)], int16_t(std::max(-32768, std::min(32767, sum)))) << "frame " << i;
    }
}

// A switch point that has already passed when the request comes: the new
// segment, which starts before its entry cue, starts at the overshoot, so
// that its entry cue still sounds with the old segment's exit cue.
TEST(DecoderNativeTest, APassedSwitchPointStartsTheNewSegmentAtTheOvershoot) {
    STwoStates music;
    music.a = ramp(1000, 1, 15);
    music.b = ramp(800, 1, 16);
    music.entryB = 300;
    music.startModeB = 1;
    music.rule.sync = 6;
    music.rule.startMode = 1;
    SPlayback playback(music.build(8000));
    DecoderNativeCursor* cursor = playback.cursor();
    decode(cursor, 2 * 600, 600); // calm stands at frame 700, past 900 - 300
    cursor->SetInteractiveMusicState("busy");
    // Up to busy's own next switch point (its exit minus its entry cue).
    const int checked = music.exitB - music.entryB - 100;
    const Pcm out = decode(cursor, 2 * 100, std::size_t(checked));
    ASSERT_EQ(out.size(), std::size_t(checked));
    for (int k = 0; k < checked; ++k) {
        const int a = 700 + k <= music.exitA ? music.a[std::size_t(700 + k)] : 0;
        ASSERT_EQ(out[std::size_t(k)], saturate(a + music.b[std::size_t(100 + k)])) << "frame " << k;
    }
}

// A fourth segment while three would sound: the old segment that must die
// is faded to silence within the next buffer and stopped; the segment it
// gave way to fades out on, and the new one plays at full gain.
TEST(DecoderNativeTest, AFourthSegmentFadesTheOldestOutWithinOneBuffer) {
    STwoStates music;
    music.a = ramp(1000, 1, 17);
    music.b = ramp(800, 1, 18);
    music.rule.sync = 0;
    music.rule.fadeOut = 1.0f; // 8000 frames, cut at the exit cue
    SPlayback playback(music.build(8000));
    DecoderNativeCursor* cursor = playback.cursor();
    const int unity = 1 << 30;
    decode(cursor, 200, 100); // calm at frame 200
    cursor->SetInteractiveMusicState("busy");
    decode(cursor, 200, 100); // calm fades out, busy plays
    cursor->SetInteractiveMusicState("calm");
    const Pcm out = decode(cursor, 200, 100);
    ASSERT_EQ(out.size(), 100u);

    const int stepA = -unity / (music.exitA - 200 + 1);
    const int dyingGain = unity + 100 * stepA;
    const int dyingStep = -dyingGain / 100;
    const int stepB = -unity / (music.exitB - 150 + 1);
    for (int k = 0; k < 100; ++k) {
        const int dying = scaled(music.a[std::size_t(300 + k)], dyingGain + k * dyingStep);
        const int old = scaled(music.b[std::size_t(150 + k)], unity + k * stepB);
        const int current = music.a[std::size_t(music.entryA + k)];
        ASSERT_EQ(out[std::size_t(k)], saturate(dying + old + current)) << "frame " << k;
    }
    const CorvaNativeSubDecoder* mixer = cursor->GetMixer();
    EXPECT_EQ(mixer->GetSegment(SegmentState::ROLE_DYING).status, SegmentState::FREE);
    EXPECT_EQ(mixer->GetSegment(SegmentState::ROLE_OLD).status, SegmentState::PLAYING_OUT);
    EXPECT_EQ(mixer->GetSegment(SegmentState::ROLE_CURRENT).status, SegmentState::PLAYING);
}

// Requesting the state that plays, with a rule at once between equal
// states, moves to its playlist's next element at once and without fades.
TEST(DecoderNativeTest, RequestingTheStatePlayingMovesOnAtOnce) {
    STwoStates music;
    music.a = ramp(1000, 1, 19);
    music.b = ramp(800, 1, 20);
    music.rule.sync = 0;
    music.rule.fadeIn = music.rule.fadeInEnd = music.rule.fadeOut = 0.1f;
    music.ruleBetweenEqualStates = true;
    SPlayback playback(music.build(8000));
    DecoderNativeCursor* cursor = playback.cursor();
    decode(cursor, 200, 100);
    cursor->SetInteractiveMusicState("calm");
    const Pcm out = decode(cursor, 200, 100);
    EXPECT_EQ(firstDifference(out, frames(music.b, 1, music.entryB, music.entryB + 99)), -1);
}

// Full-scale segments sounding together saturate instead of wrapping.
TEST(DecoderNativeTest, OverlappingSegmentsSaturate) {
    for (int16_t level : {int16_t(30000), int16_t(-30000)}) {
        STwoStates music;
        music.a = constant(4000, level);
        music.b = constant(4000, level);
        music.exitA = music.exitB = 3900;
        music.rule.sync = 0;
        music.rule.fadeOut = 0.5f; // the old segment fades slowly under the new one
        SPlayback playback(music.build(8000));
        DecoderNativeCursor* cursor = playback.cursor();
        decode(cursor, 200, 100);
        cursor->SetInteractiveMusicState("busy");
        const Pcm out = decode(cursor, 200, 100);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], level > 0 ? 32767 : -32768);
    }
}

// The queue of state requests: a request before the first decode replaces
// the start in state 0; several are applied one per decode, in order;
// unknown names are ignored.
TEST(DecoderNativeTest, StateRequestsAreAppliedOnePerDecodeInOrder) {
    STwoStates music;
    music.a = ramp(1000, 1, 9);
    music.b = ramp(800, 1, 10);
    music.rule.sync = 0;
    SPlayback playback(music.build(8000));
    DecoderNativeCursor* cursor = playback.cursor();
    cursor->SetInteractiveMusicState("busy");
    int16_t buffer[100];
    cursor->Decode(buffer, sizeof(buffer));
    EXPECT_EQ(cursor->GetMixer()->GetCurrentState(), 1);
    EXPECT_EQ(buffer[0], music.b[std::size_t(music.entryB)]) << "busy from its entry cue, without a fade";

    cursor->SetInteractiveMusicState("calm");
    cursor->SetInteractiveMusicState("nowhere");
    cursor->SetInteractiveMusicState("busy");
    cursor->SetInteractiveMusicState("calm");
    for (int expected : {0, 1, 0, 0}) {
        cursor->Decode(buffer, sizeof(buffer));
        EXPECT_EQ(cursor->GetMixer()->GetCurrentState(), expected);
    }
    EXPECT_EQ(cursor->GetStateIndex(), -1);
}

// Two cursors share one parse and play on their own; Seek changes nothing.
TEST(DecoderNativeTest, CursorsShareTheParseAndPlayOnTheirOwn) {
    STwoStates music;
    music.a = ramp(1000, 1, 11);
    music.b = ramp(800, 1, 12);
    SPlayback playback(music.build(8000));
    DecoderNativeCursor* first = playback.cursor();
    const Pcm start = decode(first, 400, 1500);
    DecoderNativeCursor* second = playback.cursor();
    EXPECT_EQ(playback.decoder.GetParseCount(), 1);
    EXPECT_EQ(second->Seek(500), 0);
    EXPECT_EQ(firstDifference(decode(second, 400, 1500), start), -1) << "the second starts from the beginning";
    first->Reset();
    EXPECT_EQ(firstDifference(decode(first, 400, 1500), start), -1) << "a reset starts over";
}

// Taking back decoded audio: a rewind replays exactly what was decoded from
// that point, also twice in a row (PCM and IMA ADPCM); it never crosses a
// state change, and a rewind past the older snapshot is refused with a
// message.
TEST(DecoderNativeTest, RewindsReplayFromTheSnapshots) {
    STwoStates music;
    music.a = ramp(1000, 1, 13);
    music.b = ramp(800, 1, 14);
    music.rule.sync = 6;
    music.rule.fadeIn = music.rule.fadeInEnd = music.rule.fadeOut = 0.05f;
    const int request = 2 * 1000; // 1000 frames at 8000 Hz: a snapshot every 8 decodes
    for (bool adpcm : {false, true}) {
        SCOPED_TRACE(adpcm ? "IMA ADPCM" : "PCM");
        SPlayback playback(music.build(8000, adpcm));
        DecoderNativeCursor* reference = playback.cursor();
        Pcm straight = decode(reference, request, 12000);
        reference->SetInteractiveMusicState("busy");
        append(straight, decode(reference, request, 18000));

        DecoderNativeCursor* cursor = playback.cursor();
        Pcm out = decode(cursor, request, 12000);
        ASSERT_GT(cursor->GetRewindLimit(), 0);
        cursor->Rewind(2000 * 2);
        out.resize(out.size() - 2000);
        append(out, decode(cursor, request, 1000));
        cursor->Rewind(1000 * 2); // again, from the same snapshot
        out.resize(out.size() - 1000);
        append(out, decode(cursor, request, 2000)); // the request comes where it came to the other
        cursor->SetInteractiveMusicState("busy");
        append(out, decode(cursor, request, 9000));
        // Back into the data decoded in the new state only, once a snapshot
        // was taken in it.
        ASSERT_GE(cursor->GetRewindLimit(), 700 * 2);
        cursor->Rewind(700 * 2);
        out.resize(out.size() - 700);
        append(out, decode(cursor, request, 30000 - out.size()));
        ASSERT_GE(out.size(), straight.size());
        out.resize(straight.size());
        EXPECT_EQ(firstDifference(out, straight), -1);

        cursor->SetInteractiveMusicState("calm");
        decode(cursor, request, 1000);
        EXPECT_EQ(cursor->GetRewindLimit(), 0) << "right after a state change";
        Console::DestroyInstance();
        cursor->Rewind(1 << 28);
        testing::internal::CaptureStdout();
        Console::GetInstance()->Flush();
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Trying to rewind native decoder before oldest snapshot"),
                  std::string::npos);
        EXPECT_EQ(cursor->GetMixer()->GetCurrentState(), 0);
    }
}
