/*
 * Tests RTSStream, which writes scalars, vectors and strings to a save file and reads them back in
 * the same order. The layout is checked against ExpectedFile, which builds the same bytes on its
 * own, while MixedValues feeds one sequence to both and later compares what is read. Writing
 * streams mostly live in an inner scope: the file gets its final name only when the stream is
 * closed, by Close or by its destructor, so the scope must end before the file is read. The
 * remaining tests cover refills, cut files, wrong use and saves that fail.
 */
#include "Application/Data/RTSStream.h"
#include "support/CGameLogCapture.h"
#include "quarn/core/quaternion.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

typedef std::vector<unsigned char> Bytes;
class RTSStreamTest : public kvtest::TempDataDirTest {};

// Names with ".svd" are read back from the save directory, where writes go.
const char* const kSave = "game.svd";
const char* const kSavePath = "data/game.svd";

// The stream's layout written independently: each scalar aligned to its size
// from the start of the file; padding positions are remembered so that the
// comparison ignores them.
class ExpectedFile {
public:
    Bytes bytes;
    // Runs parallel to bytes, one entry for each, and is true where the byte is only filler.
    std::vector<bool> padding;

    // Uses the size of T as its alignment. With 1 byte written, an int32_t gets three filler bytes
    // and lands at offset 4, while a uint8_t would go straight to offset 1.
    template <class T>
    void scalar(T value) {
        while (bytes.size() % sizeof(T) != 0) {
            bytes.push_back(0);
            padding.push_back(true);
        }
        raw(&value, sizeof(T));
    }
    void raw(const void* data, size_t n) {
        const unsigned char* in = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), in, in + n);
        padding.insert(padding.end(), n, false);
    }
    // An empty string is a single zero byte without a terminator. Other strings carry their
    // length, the text and a closing zero. Lengths from 128 take two bytes, the high one first
    // with its top bit set: 300 is 0x012C and becomes 0x81 0x2C. That leaves 15 bits, so 32767 is
    // the longest length this form can hold.
    void string(const std::string& text) {
        size_t length = text.size();
        if (length == 0) {
            scalar<uint8_t>(0);
            return;
        }
        if (length < 128) {
            scalar<uint8_t>(uint8_t(length));
        } else {
            scalar<uint8_t>(uint8_t(0x80 + (length >> 8)));
            scalar<uint8_t>(uint8_t(length & 0xFF));
        }
        raw(text.c_str(), length + 1);
    }
    // The size is checked first so that the loop cannot run past the end of actual. Only the first
    // difference is reported, because one misplaced value usually shifts what follows it.
    void expectMatches(const Bytes& actual) const {
        ASSERT_EQ(bytes.size(), actual.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (!padding[i] && bytes[i] != actual[i]) {
                ADD_FAILURE() << "first difference at file offset " << i;
                return;
            }
        }
    }
};

// A fixed-seed mix of every kind of value, written to the stream and to the
// expected layout, and read back.
struct MixedValues {
    enum E_KIND { EK_BYTE, EK_SHORT, EK_INT, EK_FLOAT, EK_DOUBLE, EK_VECTOR, EK_STRING, EK_COUNT };
    std::vector<E_KIND> kinds;
    std::vector<int64_t> numbers;
    std::vector<std::string> strings;

    // Adds one entry to each of the three lists per round, whatever the kind, so that a single
    // index serves them all. The size is an estimate: a vector counts as 8 bytes but takes 12, and
    // a string counts its text, two length bytes and the terminator.
    explicit MixedValues(size_t targetBytes, unsigned seed) {
        std::mt19937 random(seed);
        size_t approx = 0;
        while (approx < targetBytes) {
            E_KIND kind = E_KIND(random() % EK_COUNT);
            kinds.push_back(kind);
            numbers.push_back(int64_t(random()) - int64_t(random()));
            // About one string in eight may reach 599 characters and so need the two-byte length;
            // the others stay below 20 and are sometimes empty.
            size_t length = random() % 8 == 0 ? random() % 600 : random() % 20;
            strings.push_back(std::string(length, char('a' + random() % 26)));
            approx += kind == EK_STRING ? length + 3 : 8;
        }
    }

    // The casts cut or round the number to the type written. read repeats the same expressions, so
    // it can compare exactly even where a float cannot hold the full number; a change to a case
    // here needs the same change there.
    void write(RTSStream& out, ExpectedFile& expected) const {
        for (size_t i = 0; i < kinds.size(); ++i) {
            const int64_t n = numbers[i];
            switch (kinds[i]) {
            case EK_BYTE:
                out << uint8_t(n);
                expected.scalar(uint8_t(n));
                break;
            case EK_SHORT:
                out << int16_t(n);
                expected.scalar(int16_t(n));
                break;
            case EK_INT:
                out << int32_t(n);
                expected.scalar(int32_t(n));
                break;
            case EK_FLOAT:
                out << float(n) * 0.25f;
                expected.scalar(float(n) * 0.25f);
                break;
            case EK_DOUBLE:
                out << double(n) / 3.0;
                expected.scalar(double(n) / 3.0);
                break;
            case EK_VECTOR:
                out << quarn::core::vector3d<float>(float(n), 1.5f, -2.0f);
                // Three separate floats match the stream's vector because filler can arise only
                // before the first; the other two are then already on a multiple of 4.
                expected.scalar(float(n));
                expected.scalar(1.5f);
                expected.scalar(-2.0f);
                break;
            case EK_STRING:
                out << strings[i];
                expected.string(strings[i]);
                break;
            // Not drawn by the constructor, which takes the random number modulo EK_COUNT.
            case EK_COUNT:
                break;
            }
        }
    }

    // Returns the index of the first value that reads back wrong, or -1.
    long read(RTSStream& in) const {
        for (size_t i = 0; i < kinds.size(); ++i) {
            const int64_t n = numbers[i];
            bool ok = true;
            switch (kinds[i]) {
            case EK_BYTE: {
                uint8_t v = 0;
                in >> v;
                ok = v == uint8_t(n);
                break;
            }
            case EK_SHORT: {
                int16_t v = 0;
                in >> v;
                ok = v == int16_t(n);
                break;
            }
            case EK_INT: {
                int32_t v = 0;
                in >> v;
                ok = v == int32_t(n);
                break;
            }
            case EK_FLOAT: {
                float v = 0;
                in >> v;
                ok = v == float(n) * 0.25f;
                break;
            }
            case EK_DOUBLE: {
                double v = 0;
                in >> v;
                ok = v == double(n) / 3.0;
                break;
            }
            case EK_VECTOR: {
                quarn::core::vector3d<float> v;
                in >> v;
                ok = v.X == float(n) && v.Y == 1.5f && v.Z == -2.0f;
                break;
            }
            case EK_STRING: {
                // Starts with text so that reading an empty string must clear it, not just leave
                // it alone.
                std::string v = "junk";
                in >> v;
                ok = v == strings[i];
                break;
            }
            case EK_COUNT:
                break;
            }
            if (!ok)
                return long(i);
        }
        return -1;
    }
};

// The general template answers false. The specialization below is chosen only if the expression
// stream << T compiles, so a refused type gives a value to test instead of a build error. The cast
// to void makes the result match the default second argument, whatever the operator returns.
template <class T, class = void>
struct CanWrite : std::false_type {};
template <class T>
struct CanWrite<T, decltype(void(std::declval<RTSStream&>() << std::declval<T>()))> : std::true_type {};
template <class T, class = void>
struct CanRead : std::false_type {};
// Reading needs something to store into, hence T& here where CanWrite uses a plain T.
template <class T>
struct CanRead<T, decltype(void(std::declval<RTSStream&>() >> std::declval<T&>()))> : std::true_type {};

enum EPlain { EP_A };
// An enum is as wide as its underlying type, so one based on long has to be refused like long
// itself, which takes 4 bytes on some platforms and 8 on others.
enum class EWide : long { A };
enum class EByte : uint8_t { A };

template <class T>
void expectStreamable(bool expected, const char* name) {
    EXPECT_EQ(expected, CanWrite<T>::value) << name;
    EXPECT_EQ(expected, CanRead<T>::value) << name;
}

// Types whose size differs between builds would change the save layout.
TEST(RTSStreamTypes, OnlyScalarsOfTheSameSizeOnEveryBuildAreAccepted) {
    expectStreamable<bool>(true, "bool");
    expectStreamable<char>(true, "char");
    expectStreamable<int8_t>(true, "int8_t");
    expectStreamable<uint16_t>(true, "uint16_t");
    expectStreamable<int32_t>(true, "int32_t");
    expectStreamable<uint32_t>(true, "uint32_t");
    expectStreamable<long long>(true, "long long");
    expectStreamable<float>(true, "float");
    expectStreamable<double>(true, "double");
    expectStreamable<EPlain>(true, "plain enum");
    expectStreamable<EByte>(true, "enum of uint8_t");
    expectStreamable<long>(false, "long");
    expectStreamable<unsigned long>(false, "unsigned long");
    expectStreamable<size_t>(false, "size_t");
    // wchar_t is 2 bytes on Windows and 4 on Linux.
    expectStreamable<wchar_t>(false, "wchar_t");
    expectStreamable<char32_t>(false, "char32_t");
    expectStreamable<long double>(false, "long double");
    expectStreamable<EWide>(false, "enum of long");
}

TEST_F(RTSStreamTest, ScalarsAreAlignedToTheirFileOffset) {
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        EXPECT_EQ(2, out.GetMode());
        // The bytes land at 0, 8 and 12, the int at 4 after three filler bytes, the short at 10
        // after one and the double at 16 after three, which makes 24 in all.
        out << uint8_t(0xAB) << int32_t(0x11223344) << uint8_t(1) << int16_t(-2) << uint8_t(2) << double(0.5);
    }
    Bytes file = kvtest::readFile(kSavePath);
    ASSERT_EQ(24u, file.size());
    EXPECT_EQ(0xAB, file[0]);
    int32_t atFour;
    std::memcpy(&atFour, &file[4], 4);
    EXPECT_EQ(0x11223344, atFour);
    EXPECT_EQ(1, file[8]);
    int16_t atTen;
    std::memcpy(&atTen, &file[10], 2);
    EXPECT_EQ(-2, atTen);
    EXPECT_EQ(2, file[12]);
    double atSixteen;
    std::memcpy(&atSixteen, &file[16], 8);
    EXPECT_EQ(0.5, atSixteen);
    EXPECT_FALSE(kvtest::fileExists("data/game.svd.tmp"));

    // Vectors and quaternions are 4-byte floats in member order.
    quarn::core::quaternion q;
    // Set by member name, so the check of the file order does not lean on the order of constructor
    // arguments.
    q.X = 1.0f;
    q.Y = 2.0f;
    q.Z = 3.0f;
    q.W = 4.0f;
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        // One byte, three of filler, then 16 for the quaternion and 8 for the vector make 28. The
        // six floats were given the values 1 to 6 in the order expected in the file.
        out << uint8_t(9) << q << quarn::core::vector2d<float>(5.0f, 6.0f);
    }
    file = kvtest::readFile(kSavePath);
    ASSERT_EQ(28u, file.size());
    float floats[6];
    std::memcpy(floats, &file[4], sizeof(floats));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(float(i + 1), floats[i]);
    RTSStream in(RTSStream::MODE_READ, kSave);
    uint8_t first = 0;
    quarn::core::quaternion back;
    quarn::core::vector2d<float> v;
    in >> first >> back >> v;
    EXPECT_EQ(9, first);
    EXPECT_EQ(4.0f, back.W);
    EXPECT_EQ(6.0f, v.Y);
}

TEST_F(RTSStreamTest, LayoutHoldsAcrossTheHalfBufferHandOver) {
    // 70000 bytes of ints: the first half goes out when the middle is passed,
    // the rest when the stream closes.
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        for (int32_t i = 0; i < 70000 / 4; ++i)
            out << i;
        // Closing by hand gives the result of the save, which the destructor cannot return. The
        // destructor still runs afterwards and must accept a stream that is already closed.
        EXPECT_TRUE(out.Close());
    }
    Bytes file = kvtest::readFile(kSavePath);
    ASSERT_EQ(70000u, file.size());
    int32_t last;
    std::memcpy(&last, &file[69996], 4);
    EXPECT_EQ(17499, last);

    // Odd offsets on both sides of each hand-over keep their alignment.
    ExpectedFile expected;
    MixedValues values(300000, 7);
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        values.write(out, expected);
    }
    expected.expectMatches(kvtest::readFile(kSavePath));
}

TEST_F(RTSStreamTest, MixedValuesRoundTripAcrossRefills) {
    // The sizes go from a file that fits into one load to one of over three times 131072 bytes,
    // where reading has to refill several times.
    struct {
        size_t bytes;
        unsigned seed;
    } cases[] = {{100, 1}, {70000, 2}, {131072 * 3 + 77, 3}};
    for (const auto& c : cases) {
        MixedValues values(c.bytes, c.seed);
        ExpectedFile expected;
        {
            RTSStream out(RTSStream::MODE_WRITE, kSave);
            values.write(out, expected);
            // A long string that straddles whatever boundary is next.
            out << std::string(32767, 'q') << int32_t(-99);
        }
        RTSStream in(RTSStream::MODE_READ, kSave);
        ASSERT_EQ(1, in.GetMode());
        EXPECT_EQ(-1, values.read(in)) << "seed " << c.seed;
        std::string longest;
        int32_t tail = 0;
        in >> longest >> tail;
        EXPECT_EQ(std::string(32767, 'q'), longest);
        EXPECT_EQ(-99, tail);
        // Reading exactly up to the end is not an error; the flag may rise only with the next
        // read, which also has to overwrite the 5 with zero.
        EXPECT_FALSE(in.HasError());
        // The data is over now.
        int32_t beyond = 5;
        in >> beyond;
        EXPECT_EQ(0, beyond);
        EXPECT_TRUE(in.HasError());
    }
}

// Reads that need more than the loaded data holds refill first and keep the
// bytes not yet read: a string's block with part of it loaded, its length
// bytes on both sides of the load's end, and scalars just behind it.
TEST_F(RTSStreamTest, ReadsPastTheLoadedDataKeepTheUnreadBytes) {
    // The text's block takes 2 + 300 + 1 = 303 bytes. A lead of 131072 - 200 leaves 200 of them
    // before the boundary, 131072 - 1 splits the two length bytes, 131072 + 5 starts just behind
    // it, and 2 * 131072 - 300 pushes the last three bytes over the second boundary.
    for (size_t lead : {size_t(131072 - 200), size_t(131072 - 1), size_t(131072 + 5), size_t(2 * 131072 - 300)}) {
        SCOPED_TRACE(lead);
        const std::string text(300, 'r');
        {
            RTSStream out(RTSStream::MODE_WRITE, kSave);
            for (size_t i = 0; i < lead; ++i)
                out << uint8_t(i * 7);
            out << text << int32_t(-5) << 2.5 << text;
            ASSERT_TRUE(out.Close());
        }
        RTSStream in(RTSStream::MODE_READ, kSave);
        // Mismatches are counted and checked once, which keeps a shifted load from printing over a
        // hundred thousand failures.
        size_t wrong = 0;
        for (size_t i = 0; i < lead; ++i) {
            uint8_t value = 0;
            in >> value;
            wrong += value != uint8_t(i * 7);
        }
        EXPECT_EQ(0u, wrong);
        std::string first, second;
        int32_t sentinel = 0;
        double number = 0;
        in >> first >> sentinel >> number >> second;
        EXPECT_EQ(text, first);
        EXPECT_EQ(-5, sentinel);
        EXPECT_EQ(2.5, number);
        EXPECT_EQ(text, second);
        EXPECT_FALSE(in.HasError());
    }
}

TEST_F(RTSStreamTest, StringForms) {
    std::string text200(200, 'x');
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << text200 << "" << static_cast<const char*>(nullptr) << quarn::core::stringc("abc")
            << std::string(127, 'y') << std::string(128, 'z');
    }
    Bytes file = kvtest::readFile(kSavePath);
    // The six strings start at offsets 0, 203, 204, 205, 210 and 339. The empty string and the
    // null pointer take one zero byte each and cannot be told apart in the file. 127 is the last
    // length stored in one byte, 128 the first that takes two.
    ASSERT_EQ(203u + 1 + 1 + 5 + 129 + 131, file.size());
    EXPECT_EQ(0x80, file[0]);
    EXPECT_EQ(0xC8, file[1]);
    EXPECT_EQ('x', file[2]);
    EXPECT_EQ(0, file[202]);
    EXPECT_EQ(0, file[203]);
    EXPECT_EQ(0, file[204]);
    EXPECT_EQ(3, file[205]);
    EXPECT_EQ(127, file[210]);
    EXPECT_EQ(0x80, file[339]);
    EXPECT_EQ(128, file[340]);

    RTSStream in(RTSStream::MODE_READ, kSave);
    // The text needs 201 bytes, so the four given here cannot hold it: the operator replaces the
    // pointer with an array of its own, which the caller releases with delete[].
    char* owned = new char[4];
    in >> owned;
    EXPECT_STREQ(text200.c_str(), owned);
    const char* empty = "not null";
    char* null = nullptr;
    // An empty string comes back as a null pointer, even if the variable held an array before.
    char* emptyOwned = new char[2]();
    in >> emptyOwned >> null;
    EXPECT_EQ(nullptr, emptyOwned);
    EXPECT_EQ(nullptr, null);
    quarn::core::stringc engineText;
    in >> engineText;
    EXPECT_EQ("abc", engineText);
    std::string s127, s128;
    in >> s127 >> s128;
    EXPECT_EQ(127u, s127.size());
    EXPECT_EQ(std::string(128, 'z'), s128);
    EXPECT_FALSE(in.HasError());
    delete[] owned;
    (void)empty;
}

TEST_F(RTSStreamTest, TruncatedFileReadsZerosWithoutOverrun) {
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(11) << int32_t(22) << std::string(300, 's');
        for (int i = 0; i < 40000; ++i)
            out << i;
    }
    Bytes full = kvtest::readFile(kSavePath);
    // The ints take offsets 0 to 7 and the string 8 to 310. So 6 cuts the second int, 9 leaves one
    // of two length bytes, 100 ends inside the text, 311 is just behind the terminator, and 70001
    // leaves a single byte of one of the later ints.
    struct {
        size_t keep;
        bool stringComplete;
    } cuts[] = {{0, false}, {6, false}, {8, false}, {9, false}, {100, false}, {311, true}, {70001, true}};
    for (const auto& cut : cuts) {
        ASSERT_TRUE(kvtest::writeFile(kSavePath, Bytes(full.begin(), full.begin() + long(cut.keep))));
        RTSStream in(RTSStream::MODE_READ, kSave);
        int32_t a = -1, b = -1;
        std::string text;
        in >> a >> b >> text;
        EXPECT_EQ(cut.keep >= 4 ? 11 : 0, a);
        EXPECT_EQ(cut.keep >= 8 ? 22 : 0, b);
        EXPECT_EQ(cut.stringComplete, text == std::string(300, 's')) << cut.keep;
        int32_t value = 0;
        // As many reads as there were writes, so each cut is passed and the last value must be
        // zero instead of the 39999 written there.
        for (int i = 0; i < 40000; ++i)
            in >> value;
        EXPECT_EQ(0, value);
        EXPECT_TRUE(in.HasError()) << cut.keep;
    }
}

TEST_F(RTSStreamTest, FilesThatCannotBeOpenedAreReported) {
    CGameLogCapture logger;
    RTSStream missing(RTSStream::MODE_READ, "absent.svd");
    EXPECT_EQ(0, missing.GetMode());
    EXPECT_TRUE(missing.HasError());
    int32_t value = 7;
    missing >> value;
    EXPECT_EQ(0, value);

    RTSStream unwritable(RTSStream::MODE_WRITE, "no/such/folder/x.svd");
    EXPECT_EQ(0, unwritable.GetMode());
    EXPECT_TRUE(unwritable.HasError());
    // 200000 bytes are more than the stream gathers before it hands data over, so this also takes
    // that path without an open file.
    for (int i = 0; i < 50000; ++i)
        unwritable << i;
    EXPECT_FALSE(unwritable.Close());
    EXPECT_TRUE(logger.contains("save stream: cannot open", quarn::ELL_ERROR));
}

// Each direction refuses the other one's operators, whatever the cursor.
TEST_F(RTSStreamTest, ScalarsAgainstTheStreamsModeAreErrors) {
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(77);
        int32_t i = 5;
        uint8_t b = 6;
        double d = 7.0;
        // Refused reads still set their targets, to zero, so the caller does not go on with the
        // old values.
        out >> i >> b >> d;
        EXPECT_EQ(0, i);
        EXPECT_EQ(0, b);
        EXPECT_EQ(0.0, d);
        EXPECT_TRUE(out.HasError());
    }
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(77) << int16_t(3);
    }
    RTSStream in(RTSStream::MODE_READ, kSave);
    in << int32_t(1) << uint8_t(2);
    EXPECT_TRUE(in.HasError());
    // The refused writes neither changed the data nor moved the position, and the error flag they
    // raised does not stop later reads.
    int32_t first = 0;
    int16_t second = 0;
    in >> first >> second;
    EXPECT_EQ(77, first);
    EXPECT_EQ(3, second);
}

TEST_F(RTSStreamTest, FailedSaveKeepsTheOldFile) {
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(1234);
    }
    for (int variant = 0; variant < 2; ++variant) {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(5678);
        if (variant == 0) {
            out << std::string(40000, 'L');  // too long to store
        } else {
            // A block beyond the buffer's half gets room of its own, and is dropped.
            quarn::u8* block = out.Lock(70000);
            // Lock returns usable memory of the full size even for a block it will drop, so a
            // caller may fill it without checking; the loss shows in HasError and Close.
            std::memset(block, 'B', 70000);
            out.Unlock();
        }
        EXPECT_TRUE(out.HasError());
        EXPECT_FALSE(out.Close());
    }
    Bytes file = kvtest::readFile(kSavePath);
    ASSERT_EQ(4u, file.size());
    int32_t kept;
    std::memcpy(&kept, file.data(), 4);
    EXPECT_EQ(1234, kept);
    EXPECT_FALSE(kvtest::fileExists("data/game.svd.tmp"));
}

// A small save sits in stdio's buffer until the file is closed, so a full
// disk shows only then; the short file must not replace the good one.
TEST_F(RTSStreamTest, SaveLostWhenClosingKeepsTheOldFile) {
    {
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(1234);
    }
    // Placed only after the first save, which uses the same temporary name and has to succeed.
    ASSERT_EQ(0, symlink("/dev/full", "data/game.svd.tmp"));
    {
        // Declared before the stream so that it is already capturing when Close reports the
        // failure.
        CGameLogCapture logger;
        RTSStream out(RTSStream::MODE_WRITE, kSave);
        out << int32_t(5678);
        ASSERT_FALSE(out.Close());
        EXPECT_TRUE(out.HasError());
        EXPECT_TRUE(logger.contains("save stream: save failed, old file kept", quarn::ELL_ERROR));
    }
    Bytes file = kvtest::readFile(kSavePath);
    ASSERT_EQ(4u, file.size());
    int32_t kept;
    std::memcpy(&kept, file.data(), 4);
    EXPECT_EQ(1234, kept);
}

#ifndef NDEBUG
// A Lock without its Unlock would shift every later value of the file.
TEST_F(RTSStreamTest, UnpairedLocksAbort) {
    RTSStream out(RTSStream::MODE_WRITE, kSave);
    // The statement runs in a child process, so the abort does not touch the stream here: it is
    // still unlocked, and Lock(4) on the next line is valid.
    EXPECT_DEATH(out.Unlock(), "assertion failed: m_locked");
    out.Lock(4);
    EXPECT_DEATH(out.Lock(4), "assertion failed: !m_locked");
    // Ends the lock taken above, so that the stream is closed in a paired state when the test
    // ends.
    out.Unlock();
}
#endif

} // namespace
