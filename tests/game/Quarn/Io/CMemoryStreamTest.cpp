/*
 * Checks CMemoryStream as a big-endian reader and writer over a byte buffer. With the last
 * constructor argument false the stream borrows the buffer and refuses to write; with true it owns
 * the buffer and grows it as needed. Reads move a cursor, and a read that runs past the end
 * returns zero or empty data, moves to the end and sets an error that stays until ClearError().
 */
#include "Quarn/Io/CMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

struct IntCase {
    Bytes bytes;
    int expected;
};

TEST(CMemoryStreamTest, ReadsBigEndianScalarsWithSign) {
    const IntCase shorts[] = {
        {{0xFF, 0xFE}, -2},
        {{0x00, 0x80}, 128},
        {{0x80, 0x00}, -32768},
        {{0x7F, 0xFF}, 32767},
    };
    for (const IntCase& c : shorts) {
        // The constructor takes a pointer to non-const bytes, so the constant case is copied
        // first.
        Bytes copy = c.bytes;
        CMemoryStream stream(copy.data(), unsigned(copy.size()), false);
        EXPECT_EQ(c.expected, stream.ReadShort());
        EXPECT_EQ(2, stream.GetPosition());
    }

    // 0x80000001 is -2147483648 + 1, and 0xFFFFFFFE is -2: the top bit has to arrive as the sign.
    const IntCase ints[] = {
        {{0x80, 0x00, 0x00, 0x01}, -2147483647},
        {{0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {{0x01, 0x02, 0x03, 0x04}, 0x01020304},
        {{0x00, 0x00, 0x00, 0xFF}, 255},
    };
    for (const IntCase& c : ints) {
        Bytes copy = c.bytes;
        CMemoryStream stream(copy.data(), unsigned(copy.size()), false);
        EXPECT_EQ(c.expected, stream.ReadInt());
    }

    // One char, two floats and two raw bytes: 1 + 4 + 4 + 2 = 11. The leading char puts the floats
    // at offsets 1 and 5, so they are read from unaligned positions. 0x3F800000 is 1.0f and
    // 0xC0490FDB is minus pi.
    Bytes mixed = {0xFF, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x49, 0x0F, 0xDB, 0xAB, 0xCD};
    CMemoryStream stream(mixed.data(), unsigned(mixed.size()), false);
    EXPECT_EQ(-1, stream.ReadChar());
    EXPECT_EQ(1.0f, stream.ReadFloat());
    EXPECT_EQ(-3.14159274f, stream.ReadFloat());
    unsigned char raw[2] = {0, 0};
    stream.ReadData(raw, 2);
    EXPECT_EQ(0xAB, raw[0]);
    EXPECT_EQ(0xCD, raw[1]);
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(0, stream.GetRemaining());
}

// The length is a signed 16-bit number. For 0x0003 the cursor ends at 2 + 3 = 5, before the 'x'. A
// negative length such as 0x8000 (-32768) counts as an empty string: the two length bytes are used
// up and no error is set.
TEST(CMemoryStreamTest, ReadsLengthPrefixedStrings) {
    struct Case {
        Bytes bytes;
        const char* expected;
        int position;
    } cases[] = {
        {{0x00, 0x03, 'a', 'b', 'c', 'x'}, "abc", 5},
        {{0x00, 0x00, 'a', 'b'}, "", 2},
        {{0x80, 0x00, 'a', 'b'}, "", 2},  // negative length
        {{0xFF, 0xFF, 'a', 'b'}, "", 2},
    };
    for (const Case& c : cases) {
        Bytes copy = c.bytes;
        CMemoryStream stream(copy.data(), unsigned(copy.size()), false);
        // The old content shows that an empty string really overwrites the target.
        quarn::core::stringc text("old");
        stream.ReadString(text);
        EXPECT_EQ(c.expected, text);
        EXPECT_EQ(c.position, stream.GetPosition());
        EXPECT_FALSE(stream.HasError());
    }
}

TEST(CMemoryStreamTest, ReadsPastTheEndSetAStickyError) {
    Bytes bytes = {0x12, 0x34, 0x56};
    CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
    EXPECT_EQ(0x1234, stream.ReadShort());
    EXPECT_EQ(0, stream.ReadInt());  // needs 4, has 1
    EXPECT_TRUE(stream.HasError());
    EXPECT_EQ(3, stream.GetPosition());
    // Still in error even though nothing more is asked beyond the end.
    EXPECT_EQ(0, stream.ReadChar());
    EXPECT_TRUE(stream.HasError());

    // A string whose length runs past the end stays empty.
    Bytes truncated = {0x00, 0x10, 'a', 'b'};
    CMemoryStream strings(truncated.data(), unsigned(truncated.size()), false);
    quarn::core::stringc text;
    strings.ReadString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(strings.HasError());

    // A short raw read zero-fills the destination.
    Bytes one = {0x77};
    CMemoryStream data(one.data(), 1, false);
    unsigned char out[4] = {1, 2, 3, 4};
    data.ReadData(out, 4);
    EXPECT_TRUE(data.HasError());
    // The one byte that was there is not delivered either: out[0] is 0 and not 0x77.
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[3]);

    // Position 2 lies past the single byte, so the move is refused.
    EXPECT_FALSE(data.SetPosition(2));
    data.ClearError();
    EXPECT_TRUE(data.SetPosition(0));
    EXPECT_EQ(0x77, data.ReadChar());
    // With the error cleared and the cursor back at 0 the stream is usable again.
    EXPECT_FALSE(data.HasError());
}

// Every scalar reader one byte short (and on a stream without data) gives 0,
// sets the error and leaves the cursor at the end.
TEST(CMemoryStreamTest, EachScalarReadShortOfItsBytesFails) {
    enum E_READ { ER_CHAR, ER_SHORT, ER_INT, ER_FLOAT };
    const struct {
        E_READ read;
        unsigned size;
    } cases[] = {{ER_CHAR, 0}, {ER_SHORT, 1}, {ER_INT, 3}, {ER_FLOAT, 3}, {ER_INT, 0}};
    for (const auto& c : cases) {
        // The buffer holds three non-zero bytes whatever size the stream is told, so a result of 0
        // cannot have come from the data.
        Bytes bytes = {0x7F, 0x7F, 0x7F};
        for (bool null : {false, true}) {
            // A null buffer counts as empty even when a size is given with it, hence the expected
            // position 0.
            CMemoryStream stream(null ? nullptr : bytes.data(), c.size, false);
            // Starts at -1 so that the 0 has to come from the read.
            double value = -1;
            switch (c.read) {
            case ER_CHAR: value = stream.ReadChar(); break;
            case ER_SHORT: value = stream.ReadShort(); break;
            case ER_INT: value = stream.ReadInt(); break;
            case ER_FLOAT: value = stream.ReadFloat(); break;
            }
            EXPECT_EQ(0, value) << c.read << " " << c.size;
            EXPECT_TRUE(stream.HasError()) << c.read << " " << c.size;
            EXPECT_EQ(null ? 0 : int(c.size), stream.GetPosition());
            EXPECT_EQ(0, stream.GetRemaining());
        }
    }
}

TEST(CMemoryStreamTest, OwnedStreamGrowsAndKeepsItsBytes) {
    // The stream takes this array over, so the test does not free it.
    unsigned char* owned = new unsigned char[4]{0xAA, 0xBB, 0xCC, 0xDD};
    CMemoryStream stream(owned, 4, true);
    EXPECT_EQ(4, stream.GetCapacity());
    ASSERT_TRUE(stream.SetPosition(2));
    stream.WriteInt(0x01020304);
    // Four bytes written at position 2 need 6, more than the capacity of 4. The buffer grows to
    // 12, while the size counts just the 6 bytes in use; 0xAA and 0xBB before the cursor are
    // carried over.
    EXPECT_EQ(12, stream.GetCapacity());
    EXPECT_EQ(6, stream.GetSize());
    EXPECT_EQ(6, stream.GetPosition());
    const unsigned char expected[6] = {0xAA, 0xBB, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(0, std::memcmp(expected, stream.GetData(), 6));

    stream.WriteChar(char(0x80));
    stream.WriteFloat(1.0f);
    // 6 + 1 + 4 = 11.
    EXPECT_EQ(11, stream.GetSize());
    ASSERT_TRUE(stream.SetPosition(2));
    EXPECT_EQ(0x01020304, stream.ReadInt());
    EXPECT_EQ(-128, stream.ReadChar());
    EXPECT_EQ(1.0f, stream.ReadFloat());

    // An empty owned stream is a growable writer.
    CMemoryStream writer(nullptr, 0, true);
    for (int i = 0; i < 100; ++i)
        writer.WriteInt(i);
    EXPECT_EQ(400, writer.GetSize());
    // Number 99 was written at 99 * 4 = 396, after the buffer had grown from nothing.
    ASSERT_TRUE(writer.SetPosition(396));
    EXPECT_EQ(99, writer.ReadInt());
}

TEST(CMemoryStreamTest, BorrowedBufferIsNeverWritten) {
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        // The inner block ends the stream's life before the bytes are compared, so its destructor
        // is covered too; the array is on the stack and must not be freed.
        CMemoryStream stream(bytes, sizeof(bytes), false);
        // Capacity 0 marks a buffer that cannot be written, although the size is 8.
        EXPECT_EQ(0, stream.GetCapacity());
        EXPECT_FALSE(stream.AssureAddSize(1));
        stream.WriteInt(-1);
        stream.WriteChar('x');
        stream.WriteFloat(2.0f);
        EXPECT_EQ(0, stream.GetPosition());
        EXPECT_EQ(8, stream.GetSize());
    }
    const unsigned char unchanged[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(unchanged, bytes, sizeof(bytes)));
}

} // namespace
