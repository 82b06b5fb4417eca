/*
 * Builds small music files in memory, has them parsed and decoded, and compares the tables and
 * samples with what went in. A NativeMusicWriter produces the bytes, SMusic turns them into a
 * stream, a cursor, a parsed file and perhaps a reader, and the tests query these. Parsing and
 * reader creation fail separately: damaged tables leave parsed false, while a format that cannot
 * be played leaves parsed true and reader null. The reason is looked up in the Console, a shared
 * instance that SMusic destroys at its end, so a test has to take the log while its SMusic still
 * exists.
 */
#include "corva/Console.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativeSegmentReader.h"
#include "corva/NativeSegmentReaderIMAADPCM.h"
#include "corva/StreamMemoryBuffer.h"

#include "writers/ByteWriter.h"
#include "writers/NativeMusicWriter.h"

#include "NativeMusicFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace corva;
using kvwriters::NativeMusicWriter;
using corvatest::ramp;
using corvatest::referenceImaDecode;

namespace {

// A memory stream over a file's bytes with one cursor, the parsed file and,
// when the format has one, a segment reader.
struct SMusic {
    explicit SMusic(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {
        // The stream is given a pointer into m_bytes, the object's own copy, so the constructor
        // may be handed a temporary such as writer.build().
        StreamMemoryBufferParams params{m_bytes.data(), static_cast<int>(m_bytes.size()), false, false};
        m_stream.reset(new StreamMemoryBuffer(&params));
        m_cursor = m_stream->CreateNewCursor();
        parsed = file.Parse(m_cursor);
        // The reader is given a pointer to file, so both live in the same object. After a failed
        // parse it stays null, which segment() checks for.
        if (parsed)
            reader = NativeSegmentReader::Create(m_cursor, &file);
    }
    // The reader was given the cursor and the cursor came from the stream, so they go in that
    // order; m_stream itself is released after this body. The Console goes too, so that the next
    // SMusic starts with a new instance.
    ~SMusic() {
        CorvaDelete(reader);
        m_stream->DestroyCursor(m_cursor);
        Console::DestroyInstance();
    }
    // The whole of a segment, read in requests of `request` frames.
    std::vector<int16_t> segment(int index, int request) {
        // A missing reader and a failed Seek both return an empty vector, which then fails the
        // comparison with a non-empty reference.
        std::vector<int16_t> out;
        if (!reader || reader->Seek(index, 0) != 0)
            return out;
        std::vector<int16_t> buffer(static_cast<std::size_t>(request * reader->GetChannels()));
        // Read counts frames while the vectors count samples, hence the channel factor. The last
        // read may be short: 1000 frames in requests of 256 come as three full reads, then 232,
        // then 0. Just the frames got are appended, because the rest of the buffer does not belong
        // to this read.
        for (int got; (got = reader->Read(buffer.data(), request)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + got * reader->GetChannels());
        return out;
    }

    // Declared ahead of m_stream because members are destroyed in reverse order: the bytes have to
    // outlive the stream that points at them.
    std::vector<unsigned char> m_bytes;
    std::unique_ptr<StreamMemoryBuffer> m_stream;
    StreamCursorInterface* m_cursor = nullptr;
    NativeMusicFile file;
    bool parsed = false;
    NativeSegmentReader* reader = nullptr;
};

// The file's log, as the console would print it.
std::string flushedLog() {
    // Messages are queued until Flush, so the capture has to start before it. GoogleTest allows
    // one stdout capture at a time, so start and end stay paired here.
    testing::internal::CaptureStdout();
    Console::GetInstance()->Flush();
    return testing::internal::GetCapturedStdout();
}

// Two states over two playlists of two segments with cues, a rule and the
// full transition table, in the format the caller chose.
NativeMusicWriter sampleWriter(NativeMusicWriter writer, const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    // The indices are checked because the cues, elements and transitions below refer to segments 0
    // and 1 and to rule 0 by number.
    EXPECT_EQ(writer.segment(a), 0);
    EXPECT_EQ(writer.segment(b), 1);
    writer.cue(0, 100).cue(0, 200).cue(0, 300).cue(1, 50);
    NativeMusicWriter::SRule rule;
    rule.type = 1;
    rule.sync = 6;
    rule.startMode = 1;
    rule.endMode = 1;
    // The four fade values all differ, so fields read in the wrong order cannot go unnoticed.
    rule.fadeIn = 0.25f;
    rule.fadeInEnd = 0.5f;
    rule.fadeOut = 1.5f;
    rule.fadeOutDelay = 0.125f;
    EXPECT_EQ(writer.rule(rule), 0);
    const int calm = writer.playlist(0, -1);
    const int fight = writer.playlist(1, 3);
    // Groups and elements are numbered within their playlist, not within the whole table: the
    // third group row is the second of fight and reads back with index 1. Elements name their
    // group by this local number.
    writer.group(calm, 0, 0, 2, 2);
    writer.group(fight, 1, -1, 1, 5);
    writer.group(fight, 0, 0, 1, 1);
    writer.element(calm, 0, 0, 0, 0, 1, 1);
    writer.element(calm, 0, 1, 1, 1, 2, 1);
    writer.element(fight, 1, 1, 0, 1, 1, 7);
    writer.element(fight, 0, 0, 1, 0, 4, 3);
    writer.state("calm", calm);
    writer.state("fight", fight);
    // A row gives the source state, the rule index or -1, and the restart flag. The destination is
    // implied by the row's place among those of the same source, so the second row is the
    // transition from 0 to 1, and two states need 2 x 2 rows in this order.
    writer.transition(0, -1, false).transition(0, 0, true);
    writer.transition(1, 0, false).transition(1, -1, true);
    return writer;
}

} // namespace

// Every table as the writer laid it out, cue lists closed with the last frame.
TEST(NativeMusicFileTest, TablesReadAsWritten) {
    NativeMusicWriter writer = sampleWriter(NativeMusicWriter().formatPcm(2, 32000), ramp(400, 2, 1), ramp(77, 2, 2));
    SMusic music(writer.build());
    ASSERT_TRUE(music.parsed);
    const NativeMusicFile& f = music.file;
    EXPECT_EQ(f.GetFormat().formatTag, 1);
    EXPECT_EQ(f.GetFormat().channels, 2);
    EXPECT_EQ(f.GetFormat().samplingRate, 32000u);
    EXPECT_EQ(f.GetFormat().blockSize, 4);
    EXPECT_EQ(f.GetFormat().bitsPerSample, 16);
    ASSERT_EQ(f.GetSegments().size(), 2u);
    EXPECT_EQ(f.GetSegments()[0].dataOffset, 0u);
    // 400 stereo frames of 4 bytes make 1600 bytes, and the second segment follows directly.
    // Offsets count from the start of the audio, not of the file.
    EXPECT_EQ(f.GetSegments()[0].dataSize, 1600u);
    EXPECT_EQ(f.GetSegments()[1].dataOffset, 1600u);
    EXPECT_EQ(f.GetSegments()[1].length, 77);
    // The 77 frames of the second segment take 308 bytes and end the file.
    EXPECT_EQ(f.GetAudioStart() + 1600u + 308u, music.m_bytes.size());
    // A list opens with frame 0 and closes with the last frame, length - 1. A segment with a
    // single cue still gets four entries, its last frame standing in for the second cue: 0, 50,
    // 76, 76 for 77 frames.
    EXPECT_EQ(f.GetCues()[0], (CorvaVector<int>{0, 100, 200, 300, 399}));
    EXPECT_EQ(f.GetCues()[1], (CorvaVector<int>{0, 50, 76, 76}));

    EXPECT_EQ(f.GetStatePlaylists(), (CorvaVector<int>{0, 1}));
    EXPECT_EQ(f.GetStateIndex("calm"), 0);
    EXPECT_EQ(f.GetStateIndex("fight"), 1);
    EXPECT_EQ(f.GetStateIndex("Fight"), -1);
    ASSERT_EQ(f.GetRules().size(), 1u);
    const TransitionRule& r = f.GetRules()[0];
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.sync, 6);
    EXPECT_EQ(r.startMode, 1);
    EXPECT_EQ(r.endMode, 1);
    EXPECT_FLOAT_EQ(r.fadeIn, 0.25f);
    EXPECT_FLOAT_EQ(r.fadeInEnd, 0.5f);
    EXPECT_FLOAT_EQ(r.fadeOut, 1.5f);
    EXPECT_FLOAT_EQ(r.fadeOutDelay, 0.125f);
    EXPECT_EQ(f.GetTransition(0, 0).rule, -1);
    EXPECT_EQ(f.GetTransition(0, 1).rule, 0);
    EXPECT_TRUE(f.GetTransition(0, 1).restart);
    EXPECT_EQ(f.GetTransition(1, 0).rule, 0);
    EXPECT_FALSE(f.GetTransition(1, 0).restart);
    // There is no state 5; the lookup answers with rule -1, just as for a pair stored without a
    // rule.
    EXPECT_EQ(f.GetTransition(5, 0).rule, -1);

    ASSERT_EQ(f.GetPlaylists().size(), 2u);
    EXPECT_EQ(f.GetPlaylists()[0].groupOrder, 0);
    EXPECT_EQ(f.GetPlaylists()[0].playCount, -1);
    EXPECT_EQ(f.GetPlaylists()[1].groupOrder, 1);
    EXPECT_EQ(f.GetPlaylists()[1].playCount, 3);
    ASSERT_EQ(f.GetGroups().size(), 3u);
    EXPECT_EQ(f.GetGroups()[2].playlist, 1);
    EXPECT_EQ(f.GetGroups()[2].index, 1);
    EXPECT_EQ(f.GetGroups()[1].selectMode, 1);
    EXPECT_EQ(f.GetGroups()[1].randomGroups, -1);
    EXPECT_EQ(f.GetGroups()[1].budget, 5);
    EXPECT_EQ(f.GetGroups()[0].loopCount, 2);
    ASSERT_EQ(f.GetElements().size(), 4u);
    const NativeElementRecord& e = f.GetElements()[3];
    EXPECT_EQ(e.playlist, 1);
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.group, 0);
    EXPECT_EQ(e.segment, 0);
    EXPECT_EQ(e.startMode, 1);
    EXPECT_EQ(e.endMode, 0);
    EXPECT_EQ(e.loopCount, 4);
    EXPECT_EQ(e.weight, 3);
}

// PCM segments come back sample-exact whatever the request size, and a
// seek lands on the frame asked for; the reader never reads past a segment.
TEST(NativeMusicFileTest, PcmSegmentsDecodeSampleExact) {
    for (int channels : {1, 2}) {
        const std::vector<int16_t> a = ramp(1000, channels, 3), b = ramp(333, channels, 4);
        SMusic music(sampleWriter(NativeMusicWriter().formatPcm(uint16_t(channels), 22050), a, b).build());
        ASSERT_NE(music.reader, nullptr);
        // 7 divides neither length (1000 = 142 x 7 + 6, 333 = 47 x 7 + 4), so the last read is
        // short, and 5000 exceeds both. Reading too far in segment 0 would bring in samples of
        // segment 1, whose data comes next.
        for (int request : {1, 7, 256, 5000}) {
            EXPECT_EQ(music.segment(0, request), a) << channels << " channels, request " << request;
            EXPECT_EQ(music.segment(1, request), b) << channels << " channels, request " << request;
        }
        int16_t frame[2] = {};
        // Frame 332 is the last of 333, so a request for five yields one. The array has room for
        // one stereo frame, so the call relies on the reader cutting the request at the segment's
        // end.
        ASSERT_EQ(music.reader->Seek(1, 332), 0);
        ASSERT_EQ(music.reader->Read(frame, 5), 1);
        EXPECT_EQ(frame[channels - 1], b.back());
        EXPECT_EQ(music.reader->Read(frame, 5), 0);
        // Skip counts from the current position: 10 + 500 leaves the reader at frame 510, whose
        // first sample is at 510 x channels.
        ASSERT_EQ(music.reader->Seek(0, 10), 0);
        EXPECT_EQ(music.reader->Skip(500), 500);
        ASSERT_EQ(music.reader->Read(frame, 1), 1);
        EXPECT_EQ(frame[0], a[std::size_t(510 * channels)]);
    }
}

// IMA ADPCM segments (the last block short of a whole one) equal the
// test's own decode of the writer's nibbles, also after seeking into the
// middle of a block; a stereo block of 2048 bytes holds 2041 frames whose
// first is the two header samples.
TEST(NativeMusicFileTest, ImaAdpcmSegmentsMatchAReferenceDecode) {
    // The blocks hold 505, 2041 and 65 frames. Segment A ends in a partial block each time (1500 =
    // 2 x 505 + 490, 5000 = 2 x 2041 + 918, 301 = 4 x 65 + 41); B is exactly one block in the
    // first two cases and less than one in the third.
    struct SCase {
        int channels, block, framesA, framesB;
    } cases[] = {{1, 256, 1500, 505}, {2, 2048, 5000, 2041}, {2, 72, 301, 60}};
    for (const SCase& c : cases) {
        NativeMusicWriter writer;
        writer.formatImaAdpcm(uint16_t(c.channels), 11025, uint16_t(c.block));
        const std::vector<int16_t> a = ramp(c.framesA, c.channels, 5), b = ramp(c.framesB, c.channels, 6);
        // sampleWriter fills a copy of the writer, so the result is assigned back; audio() is read
        // from this object further down.
        writer = sampleWriter(writer, a, b);
        SMusic music(writer.build());
        ASSERT_NE(music.reader, nullptr) << c.block;
        // The cast is unchecked and relies on Create choosing this reader for a file written with
        // formatImaAdpcm.
        const auto* ima = static_cast<NativeSegmentReaderIMAADPCM*>(music.reader);
        // Each channel has a 4-byte header that carries one sample, followed by two samples per
        // byte. For 72 bytes in stereo that is 1 + 8 x 64 / 8 = 65 frames.
        EXPECT_EQ(ima->GetFramesPerBlock(), 1 + 8 * (c.block - 4 * c.channels) / (4 * c.channels));
        const AudioSegment segA = music.file.GetSegments()[0], segB = music.file.GetSegments()[1];
        // ADPCM is lossy, so the output is compared with a decode of the encoded bytes, not with a
        // and b. The slices assume that segment A starts the audio and B runs to its end.
        const std::vector<unsigned char>& audio = writer.audio();
        const std::vector<unsigned char> dataA(audio.begin(), audio.begin() + segA.dataSize);
        const std::vector<unsigned char> dataB(audio.begin() + segB.dataOffset, audio.end());
        const std::vector<int16_t> refA = referenceImaDecode(dataA, c.channels, c.block, c.framesA);
        const std::vector<int16_t> refB = referenceImaDecode(dataB, c.channels, c.block, c.framesB);
        for (int request : {1, 9, 4096}) {
            EXPECT_EQ(music.segment(0, request), refA) << c.block << " request " << request;
            EXPECT_EQ(music.segment(1, request), refB) << c.block << " request " << request;
        }
        // Within a block of the first segment, then the same frames read straight.
        const int at = ima->GetFramesPerBlock() + 3 < c.framesA ? ima->GetFramesPerBlock() + 3 : c.framesA / 2;
        // The target is frame 508, 2044 or 68, the fourth frame of the second block. Every ADPCM
        // sample builds on the one before, so a decoder state not rebuilt from the block's start
        // would spoil the frames that follow.
        ASSERT_EQ(music.reader->Seek(0, at), 0);
        std::vector<int16_t> tail(std::size_t(c.framesA * c.channels));
        // The request covers the whole segment but just the rest is left, 1500 - 508 = 992 frames
        // in the first case, so tail is then cut to what arrived.
        const int got = music.reader->Read(tail.data(), c.framesA);
        ASSERT_EQ(got, c.framesA - at);
        tail.resize(std::size_t(got * c.channels));
        EXPECT_EQ(tail, std::vector<int16_t>(refA.begin() + at * c.channels, refA.end()));
        if (c.block == 2048) {
            EXPECT_EQ(ima->GetFramesPerBlock(), 2041);
            // Header samples are little-endian, the left one at byte 0 and the right one at byte
            // 4.
            EXPECT_EQ(refB[0], int16_t(dataB[0] | (dataB[1] << 8)));
            EXPECT_EQ(refB[1], int16_t(dataB[4] | (dataB[5] << 8)));
        }
    }
}

// Files the reader must take: unknown and empty chunks are passed over,
// short records keep their neighbours' values, names are cut at the record.
TEST(NativeMusicFileTest, TolerantLayoutsAreRead) {
    kvwriters::ByteWriter emptyTable;
    emptyTable.u32le(0);
    kvwriters::ByteWriter shortPlaylists; // two records of 4 bytes: only the group order
    // The record size is not stored but follows from chunk length and count: (12 - 4) / 2 = 4
    // bytes. Fields beyond it keep their start values, as playCount does below.
    shortPlaylists.u32le(2).u32le(1).u32le(0);
    kvwriters::ByteWriter names; // a second state of 12 bytes whose name has no NUL
    names.u32le(2).u32le(0).text("same").fill(24).u32le(0).text("samesame");
    kvwriters::ByteWriter grps;
    grps.u32le(1).u32le(1).fill(20);
    NativeMusicWriter writer;
    writer.formatPcm(1, 8000).segment(ramp(10, 1, 7));
    // The unknown chunk has an odd length, 13 bytes. "Plst" has to stay ahead of "Stat" and
    // "Grps", since both refer to playlists and are checked against those already read.
    writer.chunk("Zzzz", std::vector<unsigned char>(13, 0xEE))
        .chunk("Cues", emptyTable.bytes)
        .chunk("Plst", shortPlaylists.bytes)
        .chunk("Stat", std::vector<unsigned char>(names.bytes.begin(), names.bytes.end()))
        .chunk("Grps", grps.bytes);
    SMusic music(writer.build());
    ASSERT_TRUE(music.parsed) << flushedLog();
    // With no cues at all, the ten frames still give four entries: frame 0 twice, then the last
    // frame twice.
    EXPECT_EQ(music.file.GetCues()[0], (CorvaVector<int>{0, 0, 9, 9}));
    ASSERT_EQ(music.file.GetPlaylists().size(), 2u);
    EXPECT_EQ(music.file.GetPlaylists()[0].groupOrder, 1);
    EXPECT_EQ(music.file.GetPlaylists()[1].groupOrder, 0);
    EXPECT_EQ(music.file.GetPlaylists()[1].playCount, 1); // never given: the start value
    EXPECT_EQ(music.file.GetGroups().size(), 1u);
    EXPECT_EQ(music.file.GetStateIndex("same"), 0);
    EXPECT_EQ(music.file.GetStateIndex("samesame"), -1); // "Stat" records of 20 bytes: 16 name bytes
}

// A state's index is its record's place in the file. A repeated name is accepted and renumbers
// nothing: "loop" is stored at 0 and 2 and resolves to 2, while "other" stays at 1.
TEST(NativeMusicFileTest, SameNameSelectsTheLaterState) {
    NativeMusicWriter writer;
    writer.formatPcm(1, 8000).segment(ramp(10, 1, 8));
    const int p = writer.playlist(0, 1);
    writer.state("loop", p);
    writer.state("other", p);
    writer.state("loop", p);
    SMusic music(writer.build());
    ASSERT_TRUE(music.parsed);
    EXPECT_EQ(music.file.GetStateIndex("loop"), 2);
    EXPECT_EQ(music.file.GetStateIndex("other"), 1);
}

// Each damaged file is refused whole, the tables stay empty, and the log
// names what was wrong.
TEST(NativeMusicFileTest, DamagedFilesAreRefusedWithTheFieldNamed) {
    const std::vector<int16_t> pcm = ramp(100, 1, 9);
    auto base = [&] {
        NativeMusicWriter w;
        w.formatPcm(1, 8000).segment(pcm);
        return w;
    };
    // Overwrites one little-endian 32-bit field at an offset from the start of the file. The cases
    // use 4 for the header length, 20 for the audio offset, 28 for the length of "Afmt", and 56,
    // 60 and 64 for the segment's data offset, size and length.
    auto patched = [&](std::size_t offset, uint32_t value) {
        kvwriters::ByteWriter w;
        w.bytes = base().build();
        w.patch32le(offset, value);
        return w.bytes;
    };
    // The layout of base(): "Afmt" at 24 (20 bytes), "Segm" at 44 with its count at 52.
    auto table = [](uint32_t count, std::vector<uint32_t> words) {
        // The number of words sets the record size: table(1, {0, 0}) is a single record of 8
        // bytes, too short for a cue.
        kvwriters::ByteWriter w;
        w.u32le(count);
        for (uint32_t v : words)
            w.u32le(v);
        return w.bytes;
    };
    struct SCase {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* logged;
    };
    std::vector<unsigned char> wrongMagic = base().build();
    wrongMagic[3] = 'X';
    std::vector<unsigned char> truncated = base().build();
    // The segment alone needs 200 bytes (100 mono frames of 2 bytes), so a file of 200 bytes
    // including the header cannot hold it.
    truncated.resize(200);
    // Several values miss by one: size 201, or offset 1 with size 200, ends a byte past the audio,
    // and cue position 100 is one past the last frame, 99. playlist() returns an index and cannot
    // be chained, hence the lambdas called on the spot.
    const std::vector<SCase> cases = {
        {"short", std::vector<unsigned char>{'C', 'r', 'v', 'N', 16, 0}, "magic"},
        {"magic", wrongMagic, "magic"},
        {"header length", patched(4, 20), "header length 20"},
        {"audio offset past the file", patched(20, 100000), "audio data offset 100000"},
        {"audio offset inside the header", patched(20, 10), "audio data offset 10"},
        {"file cut in the audio", truncated, "\"Segm\" 0 data offset 0 and size 200"},
        {"chunk length", patched(28, 5000), "\"Afmt\" length 5000"},
        {"count past the length", patched(52, 25), "\"Segm\" count 25"},
        {"segment length", patched(64, 0), "\"Segm\" 0 length 0"},
        {"segment size", patched(60, 201), "size 201"},
        {"segment offset", patched(56, 1), "data offset 1"},
        {"cue before segments", NativeMusicWriter().chunk("Cues", table(1, {0, 0, 5})).build(),
         "\"Cues\" before \"Segm\""},
        {"cue segment", base().chunk("Cues", table(1, {0, 1, 5})).build(), "\"Cues\" 0 segment index 1"},
        {"cue position", base().chunk("Cues", table(1, {0, 0, 100})).build(), "\"Cues\" 0 position 100"},
        {"short cue record", base().chunk("Cues", table(1, {0, 0})).build(), "\"Cues\" record size 8"},
        {"second segment table", base().chunk("Segm", table(1, {0, 0, 1, 0, 0, 0})).build(),
         "a second \"Segm\" chunk"},
        {"transitions before states", base().chunk("Trsn", table(1, {0, 0, 0xFFFFFFFF, 0})).build(),
         "\"Trsn\" before \"Stat\""},
        {"state playlist", [&] { auto w = base(); w.state("a", 0); return w.build(); }(), "\"Stat\" 0 playlist index 0"},
        {"transition source", [&] { auto w = base(); w.playlist(0, 1); w.state("a", 0); w.transition(1, -1, false); return w.build(); }(),
         "\"Trsn\" 0 source state 1"},
        {"transition rule", [&] { auto w = base(); w.playlist(0, 1); w.state("a", 0); w.transition(0, 0, false); return w.build(); }(),
         "\"Trsn\" rule index 0"},
        {"too many destinations", [&] { auto w = base(); w.playlist(0, 1); w.state("a", 0); w.transition(0, -1, false).transition(0, -1, false); return w.build(); }(),
         "more destinations than the 1 states"},
        {"group before playlists", base().chunk("Grps", table(1, {0, 0, 0, 0, 1, 1})).build(), "\"Grps\" before \"Plst\""},
        {"group playlist", [&] { auto w = base(); w.playlist(0, 1); w.group(1, 0, 0, 1, 1); return w.build(); }(),
         "\"Grps\" 0 playlist index 1"},
        {"element group", [&] { auto w = base(); w.playlist(0, 1); w.group(0, 0, 0, 1, 1); w.element(0, 1, 0, 0, 0, 1, 1); return w.build(); }(),
         "\"Grpe\" 0 group index 1"},
        {"element segment", [&] { auto w = base(); w.playlist(0, 1); w.group(0, 0, 0, 1, 1); w.element(0, 0, 3, 0, 0, 1, 1); return w.build(); }(),
         "\"Grpe\" segment index 3"},
    };
    for (const SCase& c : cases) {
        SMusic music(c.bytes);
        EXPECT_FALSE(music.parsed) << c.name;
        EXPECT_TRUE(music.file.GetSegments().empty()) << c.name;
        EXPECT_TRUE(music.file.GetCues().empty()) << c.name;
        // The transition cases store a state "a" ahead of the bad record, so this also shows that
        // names already read are dropped on refusal.
        EXPECT_EQ(music.file.GetStateIndex("a"), -1) << c.name;
        const std::string log = flushedLog();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
    }
}

// Formats the readers cannot play leave the file without a reader.
TEST(NativeMusicFileTest, FormatsWithoutAReaderAreRefused) {
    // Apart from the property named, a row stays plausible: three channels come with the 6-byte
    // frame they need, whereas 16-bit stereo PCM is given 2 bytes instead of 4.
    struct SCase {
        uint16_t tag, channels;
        uint32_t rate;
        uint16_t block;
        const char* logged;
    } cases[] = {{2, 1, 8000, 2, "format tag 2"},
                 {1, 3, 8000, 6, "3 channels"},
                 {1, 1, 500, 2, "500 Hz"},
                 {1, 2, 8000, 2, "PCM frame of 2 bytes"},
                 {17, 2, 8000, 6, "block of 6 bytes"}};
    for (const SCase& c : cases) {
        NativeMusicWriter writer;
        // Parse accepts the file whatever the format says; it is NativeSegmentReader::Create that
        // turns the format down.
        writer.formatRaw(c.tag, c.channels, c.rate, c.block, 16).segmentBytes(std::vector<unsigned char>(64), 8);
        SMusic music(writer.build());
        EXPECT_TRUE(music.parsed);
        EXPECT_EQ(music.reader, nullptr) << c.logged;
        const std::string log = flushedLog();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // No format chunk at all.
    NativeMusicWriter writer;
    // The segment table is enough for Parse, but without a format there is nothing to choose a
    // reader by.
    writer.segmentBytes(std::vector<unsigned char>(4), 2);
    SMusic music(writer.build());
    EXPECT_TRUE(music.parsed);
    EXPECT_EQ(music.reader, nullptr);
}

// Seeks outside a segment fail with the library's message and move nothing.
TEST(NativeMusicFileTest, SeeksOutsideASegmentFail) {
    NativeMusicWriter writer;
    writer.formatPcm(1, 8000).segment(ramp(50, 1, 10));
    SMusic music(writer.build());
    ASSERT_NE(music.reader, nullptr);
    // Sets a known position that the three failing seeks below must leave at 20.
    ASSERT_EQ(music.reader->Seek(0, 20), 0);
    EXPECT_EQ(music.reader->Seek(0, 51), -1);
    EXPECT_EQ(music.reader->Seek(1, 0), -1);
    EXPECT_EQ(music.reader->Seek(0, -1), -1);
    EXPECT_EQ(music.reader->GetPosition(), 20);
    // Position 50, the end of the 50 frames, is a valid target from which Read returns 0; 51 is
    // the first one refused.
    EXPECT_EQ(music.reader->Seek(0, 50), 0);
    int16_t sample = 0;
    EXPECT_EQ(music.reader->Read(&sample, 1), 0);
    EXPECT_NE(flushedLog().find("Decoder seek failed : position is outside stream"), std::string::npos);
}
