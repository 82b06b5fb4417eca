/*
 * Drives the raw PCM and the stb_vorbis decoder through their cursors and compares the output with
 * known bytes or with a separate stb decode of the same file. SRaw and SVorbis build the same
 * chain, a stream, a cursor on it and a decoder cursor reading through that, and release it from
 * the reading end back. The raw tests feed a repeating count, so a wrong offset shows as a wrong
 * value. The Vorbis tests make their input with sox and oggenc in a temporary directory, skip when
 * either tool is absent, and then patch or cut the encoded bytes to see what is refused.
 */
#include "CorvaTestTools.h"

#include "corva/Console.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderRaw.h"
#include "corva/DecoderStbVorbis.h"
#include "corva/StreamCFile.h"
#include "corva/StreamMemoryBuffer.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corva;

namespace {

// The period of 251 is prime, so the pattern does not line up with power-of-two block sizes: byte
// 250 is 250, byte 251 is 0 and byte 256 is 5. Data shifted by 256 bytes therefore compares
// unequal.
std::vector<unsigned char> counting(int size) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 251);
    return bytes;
}

// A raw decoder over a memory stream. The fixture holds its own copy of the bytes, so the pointer
// handed to the stream stays valid for the fixture's whole life even when a test passes a
// temporary vector.
struct SRaw {
    explicit SRaw(const std::vector<unsigned char>& bytes, TrackParams params) : m_bytes(bytes), m_decoder(&params) {
        StreamMemoryBufferParams memory{m_bytes.data(), static_cast<int>(m_bytes.size()), false, false};
        m_stream = CorvaNew<StreamMemoryBuffer>(&memory);
        m_streamCursor = m_stream->CreateNewCursor();
        m_cursor = m_decoder.CreateNewCursor(m_streamCursor);
    }
    // The decoder cursor reads through the stream cursor, so it goes first; the stream cursor then
    // returns to the stream that made it, and only after that is the stream deleted. CorvaDelete
    // pairs with the CorvaNew in the constructor.
    ~SRaw() {
        m_decoder.DestroyCursor(m_cursor);
        m_stream->DestroyCursor(m_streamCursor);
        CorvaDelete(m_stream);
    }
    std::vector<unsigned char> m_bytes;
    DecoderRaw m_decoder;
    StreamMemoryBuffer* m_stream = nullptr;
    StreamCursorInterface* m_streamCursor = nullptr;
    DecoderCursorInterface* m_cursor = nullptr;
};

// One frame is a single 16-bit sample, 2 bytes, so mono16(500) describes 1000 bytes.
TrackParams mono16(int frames) {
    TrackParams p;
    p.numChannels = 1;
    p.samplingRate = 8000;
    p.bitsPerSample = 16;
    p.numSamples = frames;
    return p;
}

} // namespace

// A request of 1500 bytes over 1000 bytes of data must give bytes 0 to 999 and then 0 to 499 again
// in a single call.
TEST(RawDecoderTest, LoopingDecodeWrapsAndDecodeRefPointsIntoTheStream) {
    const std::vector<unsigned char> bytes = counting(1000);
    SRaw raw(bytes, mono16(500));
    raw.m_cursor->SetLoop(true);
    std::vector<unsigned char> out(1500);
    EXPECT_EQ(raw.m_cursor->Decode(out.data(), 1500), 1500);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 500, out.begin() + 1000));

    // The looped decode ended in the middle of the data, at byte 500. The rewind makes the
    // reference below start at the stream's first byte.
    ASSERT_EQ(raw.m_cursor->Seek(0), 0);
    EXPECT_TRUE(raw.m_cursor->AllowBufferReference());
    // The pointer starts at the caller's buffer, so finding it equal to the stream's data
    // afterwards proves that DecodeRef redirected it.
    void* data = out.data();
    // A reference has to be one contiguous run, so it cannot wrap as Decode does: 1500 bytes are
    // asked for and only the 1000 up to the end are given, even with looping on.
    EXPECT_EQ(raw.m_cursor->DecodeRef(data, 1500), 1000);
    EXPECT_EQ(data, raw.m_stream->GetData());
    EXPECT_EQ(raw.m_cursor->DecodeRef(data, 10), 10); // wrapped to byte 0
    EXPECT_EQ(data, raw.m_stream->GetData());
}

// Without looping the request for 200 bytes stops at the 100 there are. Seek counts frames, not
// bytes: 51 lies past the 50 frames and is refused, while 25 moves to byte 50 and leaves 50 bytes
// to decode.
TEST(RawDecoderTest, EndAndSeekLimits) {
    SRaw raw(counting(100), mono16(50));
    std::vector<unsigned char> out(200);
    EXPECT_EQ(raw.m_cursor->Decode(out.data(), 200), 100);
    EXPECT_FALSE(raw.m_cursor->HasData());
    EXPECT_EQ(raw.m_cursor->Seek(51), -1);
    EXPECT_EQ(raw.m_cursor->Seek(25), 0);
    EXPECT_TRUE(raw.m_cursor->HasData());
    EXPECT_EQ(raw.m_cursor->Decode(out.data(), 200), 50);

    // Without track parameters a cursor is still handed out. Zero channels is what marks it as
    // unusable, so a caller must test the channel count.
    DecoderRaw none(nullptr);
    StreamMemoryBufferParams memory{out.data(), 10, false, false};
    StreamMemoryBuffer stream(&memory);
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    DecoderCursorInterface* cursor = none.CreateNewCursor(streamCursor);
    EXPECT_EQ(cursor->GetTrackParams().numChannels, 0); // the engine refuses it
    none.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);

    // Five frames of six 16-bit channels need 60 bytes and 120 are supplied, so a shortage of data
    // cannot be the reason for the refusal.
    TrackParams six = mono16(5);
    six.numChannels = 6;
    SRaw surround(counting(120), six);
    EXPECT_EQ(surround.m_cursor->GetTrackParams().numChannels, 0);
}

// Five frames are 10 bytes, so 25 bytes take two and a half passes and cross the end twice. A wrap
// that came one byte early would lose byte 9 and shift all that follows. The odd size also shows
// that the raw decoder does not round a request down to whole frames.
TEST(RawDecoderTest, LoopingOverAFileKeepsTheLastByte) {
    kvtest::TempDataDir dir;
    const std::vector<unsigned char> bytes = counting(10);
    ASSERT_TRUE(kvtest::writeFile("ten.raw", bytes));
    StreamCFile stream("ten.raw");
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    TrackParams params = mono16(5);
    DecoderRaw decoder(&params);
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    cursor->SetLoop(true);
    unsigned char out[25];
    EXPECT_EQ(cursor->Decode(out, 25), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(out[i], bytes[static_cast<std::size_t>(i % 10)]) << i;
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
}

namespace {

// A Vorbis cursor over a file stream.
struct SVorbis {
    // The decoder cursor is created whatever the file holds; a file that is not usable Vorbis
    // shows up as zero channels in its track parameters.
    explicit SVorbis(const char* path) : m_stream(path) {
        m_streamCursor = m_stream.CreateNewCursor();
        m_cursor = m_decoder.CreateNewCursor(m_streamCursor);
    }
    // The cursors are released in the body, while the decoder and the stream that made them are
    // still alive as members.
    ~SVorbis() {
        m_decoder.DestroyCursor(m_cursor);
        m_stream.DestroyCursor(m_streamCursor);
    }
    // Decode takes and returns byte counts, hence the halving for 16-bit samples. The loop ends at
    // the first result of zero or less, so looping must be off when this is called.
    std::vector<short> decodeAll(int bytes) {
        std::vector<short> out;
        std::vector<short> buffer(static_cast<std::size_t>(bytes / 2));
        for (int got; (got = m_cursor->Decode(buffer.data(), bytes)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
        return out;
    }
    StreamCFile m_stream;
    StreamCursorInterface* m_streamCursor = nullptr;
    DecoderStbVorbis m_decoder;
    DecoderCursorInterface* m_cursor = nullptr;
};

} // namespace

// Two independent references are used: a decode by stb alone for the sample values, and soxi for
// the length. Mono and stereo are both run because byte, sample and frame counts differ between
// them.
TEST(VorbisDecoderTest, BitIdenticalToPlainStbAndLengthAsSoxi) {
    if (!corvatest::have("oggenc") || !corvatest::have("sox"))
        GTEST_SKIP() << "vorbis-tools and sox come from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    struct SCase {
        const char* name;
        int channels;
        int rate;
        const char* seconds;
    } const cases[] = {
        {"mono", 1, 22050, "1.7"},
        {"stereo", 2, 44100, "2.3"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = std::string(c.name) + ".wav";
        const std::string ogg = std::string(c.name) + ".ogg";
        ASSERT_TRUE(corvatest::run("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                   " -b 16 " + wav + " synth " + c.seconds + " sine 300-3000 vol 0.5"));
        ASSERT_TRUE(corvatest::run("oggenc -Q -q 3 -o " + ogg + " " + wav));
        // soxi -s counts samples per channel, which are frames here; the decoded vector holds
        // frames times channels.
        const int soxFrames = std::stoi(corvatest::output("soxi -s " + ogg));
        int channels = 0, rate = 0;
        const std::vector<short> reference = corvatest::plainStbDecode(corvatest::readBytes(ogg), channels, rate);

        SVorbis vorbis(ogg.c_str());
        const TrackParams& params = vorbis.m_cursor->GetTrackParams();
        EXPECT_EQ(params.numChannels, c.channels);
        EXPECT_EQ(params.samplingRate, c.rate);
        EXPECT_EQ(params.bitsPerSample, 16);
        EXPECT_EQ(params.numSamples, soxFrames);
        // The size scales with the channels, so each request covers 2048 frames: 4096 bytes in
        // mono, 8192 in stereo.
        const std::vector<short> decoded = vorbis.decodeAll(4096 * c.channels);
        EXPECT_EQ(decoded.size(), static_cast<std::size_t>(soxFrames * c.channels));
        EXPECT_TRUE(decoded == reference);
        EXPECT_FALSE(vorbis.m_cursor->HasData());

        // Rewinding restarts from the first frame; no other seek is possible.
        ASSERT_EQ(vorbis.m_cursor->Seek(0), 0);
        std::vector<short> again(256);
        ASSERT_EQ(vorbis.m_cursor->Decode(again.data(), 512), 512);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), reference.begin()));
        // The capture has to surround the Seek call, because its message is expected on stdout
        // without a Flush of the console.
        testing::internal::CaptureStdout();
        EXPECT_EQ(vorbis.m_cursor->Seek(100), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Vorbis decoder can only seek to 0"), std::string::npos);
    }
}

TEST(VorbisDecoderTest, OddRequestsAndLoopingAndGarbage) {
    if (!corvatest::have("oggenc") || !corvatest::have("sox"))
        GTEST_SKIP() << "vorbis-tools and sox come from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    ASSERT_TRUE(corvatest::run("sox -n -r 8000 -c 1 -b 16 m.wav synth 0.5 sine 440 && oggenc -Q -o m.ogg m.wav"));
    SVorbis vorbis("m.ogg");
    short buffer[8];
    EXPECT_EQ(vorbis.m_cursor->Decode(buffer, 7), 6); // at most 3 frames
    const int total = vorbis.m_cursor->GetTrackParams().numSamples;
    vorbis.m_cursor->SetLoop(true);
    // The buffer has room for twice the file, so a single request is large enough to cross the
    // loop point.
    std::vector<short> big(static_cast<std::size_t>(total) * 2);
    // The three frames taken by the odd request above already count towards the total.
    int frames = 3;
    int calls = 0;
    // The limit on calls turns a decoder that keeps returning nothing into a failed comparison
    // instead of an endless loop.
    while (frames < total && calls < 1000) {
        frames += vorbis.m_cursor->Decode(big.data(), static_cast<int>(big.size() * 2)) / 2;
        ++calls;
    }
    EXPECT_EQ(frames, total); // the request crossing the loop point stops at the end
    EXPECT_TRUE(vorbis.m_cursor->HasData());
    EXPECT_GT(vorbis.m_cursor->Decode(buffer, 16), 0); // and goes on from the start

    // An Ogg page begins with "OggS"; this file matches its first letter only.
    ASSERT_TRUE(kvtest::writeFile("bad.ogg", std::string(4000, 'O')));
    // A new console makes sure that the single message counted below comes from opening this file
    // or decoding from it.
    Console::DestroyInstance();
    SVorbis bad("bad.ogg");
    EXPECT_EQ(bad.m_cursor->GetTrackParams().numChannels, 0);
    EXPECT_EQ(bad.m_cursor->Decode(buffer, 16), 0);
    EXPECT_EQ(Console::GetInstance()->GetQueuedCount(), 1); // "Could not open vorbis stream"
}

namespace {

// Reads four bytes, lowest first; at + 3 must lie inside the vector. The top byte is widened
// before its shift, since a value of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The counterpart of le32, lowest byte first: 1000, or 0x3E8, is stored as E8 03 00 00.
void putLe32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Where the comment packet starts: after the first page, the second page's
// header and lacing. oggenc puts the packet's start on a page of its own.
std::size_t commentPacketStart(const std::vector<unsigned char>& ogg) {
    // An Ogg page has a 27-byte header whose last byte counts the lacing values; these follow it
    // and add up to the size of the body. With one lacing value of 30, the first page takes 27 + 1
    // + 30 = 58 bytes, and the second page starts at offset 58.
    std::size_t page = 0;
    const std::size_t segments = ogg[page + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i)
        body += ogg[page + 27 + i];
    page += 27 + segments + body;
    return page + 27 + ogg[page + 26];
}

} // namespace

// A comment header whose counts or lengths exceed its packet made stb_vorbis
// allocate for them; when that failed it freed a null or half-filled list.
TEST(VorbisDecoderTest, CommentHeadersLargerThanTheirPacketAreRefused) {
    if (!corvatest::have("oggenc") || !corvatest::have("sox"))
        GTEST_SKIP() << "vorbis-tools and sox come from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    ASSERT_TRUE(corvatest::run("sox -n -r 8000 -c 1 -b 16 c.wav synth 0.3 sine 440 && oggenc -Q -c TITLE=tone -o c.ogg c.wav"));
    // A comment longer than a page makes the packet continue on later pages.
    ASSERT_TRUE(corvatest::run("oggenc -Q -c LONG=" + std::string(70000, 'x') + " -o long.ogg c.wav"));
    const std::vector<unsigned char> good = corvatest::readBytes("c.ogg");
    const std::size_t packet = commentPacketStart(good);
    // Packet type 3 is the Vorbis comment header. The type byte and the six letters "vorbis" come
    // before the vendor length, hence the 7 below.
    ASSERT_EQ(good[packet], 3);
    const std::size_t vendor = packet + 7;
    // The number of comments follows the vendor's 4-byte length and its text: with a vendor text
    // of 20 bytes it lies 24 bytes after the vendor length.
    const std::size_t count = vendor + 4 + le32(good, vendor);
    // TITLE=tone has to be the only comment, so that the field after the count is the length of
    // that comment.
    ASSERT_EQ(le32(good, count), 1u);
    const std::size_t first = count + 4;

    // Each case overwrites one 4-byte field of the intact file, at the offset given, and leaves
    // the rest as encoded.
    struct SCase {
        const char* name;
        std::size_t at;
        uint32_t value;
    } const cases[] = {
        {"a list too large to allocate", count, 0x01000000},
        {"a list stb_vorbis can allocate but not fill", count, 1000},
        {"a vendor length at the top of int", vendor, 0x7FFFFFFF},
        {"a comment past the packet's end", first, 5000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bad = good;
        putLe32(bad, c.at, c.value);
        ASSERT_TRUE(kvtest::writeFile("bad.ogg", bad));
        Console::DestroyInstance();
        SVorbis vorbis("bad.ogg");
        EXPECT_EQ(vorbis.m_cursor->GetTrackParams().numChannels, 0);
        // The refusal is queued while the file is opened and reaches stdout only with Flush, so
        // the capture can start after the cursor exists.
        testing::internal::CaptureStdout();
        Console::GetInstance()->Flush();
        EXPECT_NE(testing::internal::GetCapturedStdout().find("comment header larger than its packet"),
                  std::string::npos);
    }

    // The check must not refuse proper files. An Ogg page holds at most 255 * 255 = 65025 bytes,
    // so the comment of 70000 spans pages, and its lengths have to be measured against the whole
    // packet, not its first page.
    for (const char* name : {"c.ogg", "long.ogg"}) {
        SCOPED_TRACE(name);
        SVorbis vorbis(name);
        EXPECT_EQ(vorbis.m_cursor->GetTrackParams().numChannels, 1);
        EXPECT_EQ(vorbis.m_cursor->GetTrackParams().numSamples, std::stoi(corvatest::output(std::string("soxi -s ") + name)));
    }
}

// Codebooks from a few header bits that stb_vorbis mishandled: one declaring
// millions of entries, which it sorted (seconds and 170 MiB to open), and a
// lookup table of 65535 dimensions, whose size it computed through a float
// that overflows int.
TEST(VorbisDecoderTest, DamagedCodebooksAreRefusedQuickly) {
    if (!corvatest::have("oggenc") || !corvatest::have("sox"))
        GTEST_SKIP() << "vorbis-tools and sox come from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    ASSERT_TRUE(corvatest::run("sox -n -r 8000 -c 1 -b 16 s.wav synth 0.3 sine 440 && oggenc -Q -o s.ogg s.wav"));
    const std::vector<unsigned char> good = corvatest::readBytes("s.ogg");
    const unsigned char setup[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto packet = std::search(good.begin(), good.end(), std::begin(setup), std::end(setup));
    ASSERT_NE(packet, good.end());
    // The search finds the packet's type byte; 7 bytes of signature and 1 byte of book count lead
    // to the first codebook.
    const std::size_t book = static_cast<std::size_t>(packet - good.begin()) + 8; // after the book count
    ASSERT_EQ(good[book], 'B');

    // What follows "BCV": dimensions (16 bits), entries (24 bits), then bits
    // from the lowest: "ordered", length - 1 (5 bits), the run's count, the
    // lookup type (4 bits) and, for a lookup, its 73 bits of parameters.
    struct SCase {
        const char* name;
        std::vector<unsigned char> book;
        const char* logged;
    } const cases[] = {
        // One run of length 24 for all 2^24 - 1 entries (a 24-bit count).
        {"2^24 - 1 entries", {1, 0, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0x3F, 0x00}, "need more than 16 MiB to set up"},
        // One entry of length 1 (a 1-bit count), lookup type 1.
        {"65535 dimensions", {0xFF, 0xFF, 1, 0, 0, 0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> ogg = good;
        // The new bytes go behind the three of "BCV" and replace as many old ones, so the file's
        // size and its page layout do not change.
        std::copy(c.book.begin(), c.book.end(), ogg.begin() + static_cast<std::ptrdiff_t>(book + 3));
        ASSERT_TRUE(kvtest::writeFile("bad.ogg", ogg));
        Console::DestroyInstance();
        SVorbis vorbis("bad.ogg");
        EXPECT_EQ(vorbis.m_cursor->GetTrackParams().numChannels, 0);
        testing::internal::CaptureStdout();
        Console::GetInstance()->Flush();
        const std::string log = testing::internal::GetCapturedStdout();
        // A case without a text is checked for its refusal alone.
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

// A file cut inside a page: its length comes from the last whole page, and
// the frames of the cut page behind it are not delivered.
TEST(VorbisDecoderTest, TruncatedFileStopsAtItsOwnLength) {
    if (!corvatest::have("oggenc") || !corvatest::have("sox"))
        GTEST_SKIP() << "vorbis-tools and sox come from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    // Noise needs many pages, so that a cut leaves whole pages before it.
    ASSERT_TRUE(corvatest::run("sox -n -r 8000 -c 1 -b 16 t.wav synth 10 pinknoise && oggenc -Q -o t.ogg t.wav"));
    const std::vector<unsigned char> whole = corvatest::readBytes("t.ogg");
    for (int percent : {30, 45, 70, 90}) {
        SCOPED_TRACE(percent);
        // The multiplication comes before the division, so nothing is rounded off early: 45
        // percent of 1001 bytes is 45045 / 100, which gives 450.
        const std::vector<unsigned char> cut(whole.begin(), whole.begin() + whole.size() * percent / 100);
        ASSERT_TRUE(kvtest::writeFile("cut.ogg", cut));
        SVorbis vorbis("cut.ogg");
        const int length = vorbis.m_cursor->GetTrackParams().numSamples;
        ASSERT_GT(length, 0);
        // In mono, 1000 bytes are 500 frames. The length need not be a multiple of that, so the
        // last request has to be cut short for the sums to match.
        EXPECT_EQ(vorbis.decodeAll(1000).size(), static_cast<std::size_t>(length));
        EXPECT_FALSE(vorbis.m_cursor->HasData());
        // Looping wraps at the same count.
        ASSERT_EQ(vorbis.m_cursor->Seek(0), 0);
        vorbis.m_cursor->SetLoop(true);
        // With room for 500 frames more than the file has, a request can reach past the end; the
        // exact total below shows that Decode stops there and does not run on into the start.
        std::vector<short> buffer(static_cast<std::size_t>(length) + 500);
        int frames = 0;
        for (int calls = 0; frames < length && calls < 1000; ++calls)
            frames += vorbis.m_cursor->Decode(buffer.data(), static_cast<int>(buffer.size() * 2)) / 2;
        EXPECT_EQ(frames, length);
    }
}
