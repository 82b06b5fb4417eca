/*
 * Pins down the text codec, the field parser, the number and string helpers, the debug output and
 * the file slots that online code builds on. The codec tests go from sizes and bit order to full
 * round trips, and they rest on the alphabet being a one-to-one map between characters and six-bit
 * values. The file tests run in a temporary folder, where a handle is opened, used and closed, and
 * zero stands for a failed open. Slots are a shared and limited table, so a handle left open takes
 * room from later opens.
 */
#include "Online/KestrelApi.h"
#include "Online/SSEncDec.h"

#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// For n > 0 bytes the length is 8n / 6 rounded down, plus one. Four bytes are 32 bits, so 5 + 1 =
// 6 characters; three bytes fill four groups exactly and still give 5.
TEST(SSEncDecTest, LengthsFollowSixBitGroupsWithTheExtraCharacterOnAGroupBoundary) {
    const struct {
        size_t bytes;
        size_t characters;
    } kCases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 6}, {6, 9}};
    const unsigned char input[8] = {0xFF, 0x00, 0x7A, 0x80, 0x01, 0xC3, 0x11, 0x22};
    for (const auto& c : kCases)
        EXPECT_EQ(SSEncDec_ByteArray2Blob(input, c.bytes).size(), c.characters) << c.bytes << " bytes";
}

TEST(SSEncDecTest, BitsGoLeastSignificantFirst) {
    // 0xC1 = 11 000001: the first group is the low six bits (1), the second
    // the two high bits (3).
    const unsigned char one[] = {0xC1};
    EXPECT_EQ(SSEncDec_ByteArray2Blob(one, 1),
              std::string() + SSEncDec_GetCharFromKeyByIndex(1) + SSEncDec_GetCharFromKeyByIndex(3));
    // Three bytes end on a group boundary: four groups and the character of 0.
    const unsigned char three[] = {0x3F, 0x00, 0x00};
    EXPECT_EQ(SSEncDec_ByteArray2Blob(three, 3), std::string() + SSEncDec_GetCharFromKeyByIndex(63) +
                                                     std::string(4, SSEncDec_GetCharFromKeyByIndex(0)));
}

TEST(SSEncDecTest, RoundTripsEveryLengthAndByte) {
    std::string text;
    // The text is tested before it grows, so lengths 0 to 299 are covered. As 37 is odd, i * 37 +
    // 11 passes through all 256 byte values within 256 steps, zero bytes included.
    for (int i = 0; i < 300; ++i) {
        std::string decoded;
        const std::string blob = SSEncDec_ByteArray2Blob(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        for (char c : blob)
            ASSERT_GE(SSEncDec_GetKeyFromChar(c), 0);
        ASSERT_TRUE(SSEncDec_Blob2ByteArray(blob, decoded));
        ASSERT_EQ(decoded, text) << "length " << text.size();
        text += static_cast<char>((i * 37 + 11) & 0xFF);
    }
    std::string out;
    EXPECT_EQ(SSEncDec_Blob2ByteArray(SSEncDec_String2Blob("f=3|user|x"), out), true);
    EXPECT_EQ(out, "f=3|user|x");
    EXPECT_FALSE(SSEncDec_Blob2ByteArray("ab+c", out)) << "'+' is not in the alphabet";
}

TEST(SSEncDecTest, AlphabetIsSixtyFourDistinctUnreservedCharacters) {
    for (int i = 0; i < 64; ++i) {
        const char c = SSEncDec_GetCharFromKeyByIndex(i);
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
        // Two indexes sharing a character could not both come back from it, so this check also
        // proves the 64 characters distinct.
        EXPECT_EQ(SSEncDec_GetKeyFromChar(c), i);
    }
}

// Fields count from 0, and the result is the field's offset in the text: in "f|12|r" field 1
// starts at 2. An empty field and one past the end both give -1 and an empty string, so a caller
// cannot tell them apart.
TEST(KestrelApiTest, ParseDataCopiesOneFieldAndItsPosition) {
    const struct {
        const char* text;
        int n;
        const char* field;
        int position;
    } kCases[] = {
        {"f|12|r", 1, "12", 2}, {"f|12|r", 0, "f", 0},  {"f|12|r", 2, "r", 5},
        {"f|12|r", 5, "", -1},  {"a||b", 1, "", -1},    {"a||b", 2, "b", 3},
        {"", 0, "", -1},        {"|x", 1, "x", 1},
    };
    for (const auto& c : kCases) {
        char output[16];
        // Filled with a letter so that a missing terminator shows, above all where an empty string
        // is expected.
        std::memset(output, 'Z', sizeof output);
        EXPECT_EQ(KS_API_PARSE_DATA(c.text, output, sizeof output, c.n, '|'), c.position) << c.text << " " << c.n;
        EXPECT_STREQ(output, c.field) << c.text << " " << c.n;
    }
    char* copy = nullptr;
    EXPECT_EQ(KS_API_PARSE_DATA_NEW("x|y|z", &copy, 1, '|'), 2);
    EXPECT_STREQ(copy, "y");
    delete[] copy;
    // Index 3 is past the three fields, yet the call still hands out a string, an empty one, which
    // the caller frees with delete[] as before.
    EXPECT_EQ(KS_API_PARSE_DATA_NEW("x|y|z", &copy, 3, '|'), -1);
    EXPECT_STREQ(copy, "");
    delete[] copy;
}

TEST(KestrelApiTest, ParseDataCutsAFieldLongerThanItsOutput) {
    char output[4];
    CGameLogCapture log;
    // Four bytes hold three characters and the terminator. The position is still that of the
    // field, so the return value does not reveal the cut; the log line does.
    EXPECT_EQ(KS_API_PARSE_DATA("1|abcdefgh|2", output, sizeof output, 1, '|'), 2);
    EXPECT_STREQ(output, "abc");
    EXPECT_TRUE(log.contains("cut to 3"));
}

TEST(KestrelApiTest, NumberAndTextHelpers) {
    char digits[KS_API_ITOA_SIZE];
    EXPECT_STREQ(KS_API_ITOA(-255, digits, 16), "-FF");
    EXPECT_STREQ(KS_API_ITOA(0, digits, 10), "0");
    EXPECT_STREQ(KS_API_ITOA(35, digits, 36), "Z");
    // The longest case: a sign, 32 binary digits and the terminator make 34 bytes, which the
    // buffer size has to cover.
    EXPECT_STREQ(KS_API_ITOA(-2147483647 - 1, digits, 2), "-10000000000000000000000000000000");

    char text[] = "  a b";
    EXPECT_STREQ(KS_API_STRTRIM(text), "a b");
    char none[] = "a  ";
    EXPECT_STREQ(KS_API_STRTRIM(none), "a  ");

    char address[16];
    // A part above 255 keeps its low eight bits: 300 - 256 = 44.
    EXPECT_STREQ(KS_API_IP_INT2STR(KS_API_IP_STR2INT("10.0.300.7"), address), "10.0.44.7");
    // The result starts just past the second slash, at offset 7. With fewer slashes than asked for
    // it is null.
    EXPECT_EQ(KS_API_STRCHRFIND("http://h/p", '/', 2), std::string("h/p"));
    EXPECT_EQ(KS_API_STRCHRFIND("a/b", '/', 2), nullptr);
    EXPECT_EQ(KS_API_STRLEN(nullptr), 0);
    EXPECT_EQ(KS_API_STRNEW(nullptr), nullptr);
}

TEST(KestrelApiTest, DebugOutKnowsOnlyDecimalAndText) {
    CGameLogCapture log;
    const char* volatile none = nullptr;
    KS_DEBUG_OUT("[%d] [%s] [%s]\n", -12, "t", none);
    // Any other conversion takes no argument: only its letter is written.
    const char* volatile format = "a%xb%";
    KS_DEBUG_OUT(format);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].text, "[-12] [t] []");
    // The lone % at the end of the format is dropped.
    EXPECT_EQ(log.entries()[1].text, "axb");
}

class KestrelFileTest : public kvtest::TempDataDirTest {};

TEST_F(KestrelFileTest, SaveFilesAndWrittenFilesUseTheSaveFolder) {
    kvtest::writeFile("data/profile.sav", std::string("P"));
    kvtest::writeFile("app/native/data/oconf.bar", std::string("CONF"));
    int handle = KS_API_FILE_OPEN("profile.sav", "rb");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(KS_API_FILE_GET_LENGTH(handle), 1);
    KS_API_FILE_CLOSE(handle);
    handle = KS_API_FILE_OPEN("oconf.bar", "rb");
    ASSERT_NE(handle, 0);
    char bytes[8] = {};
    EXPECT_EQ(KS_API_FILE_READ(bytes, 1, sizeof bytes, handle), 4u);
    KS_API_FILE_CLOSE(handle);
    EXPECT_EQ(KS_API_FILE_OPEN("profile.bar", "rb"), 0) << "not in the data folder";

    // Written through a temporary name; the old file stands until the close.
    handle = KS_API_FILE_OPEN("profile.sav", "wb");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(KS_API_FILE_WRITE("NEW", 1, 3, handle), 3u);
    EXPECT_EQ(kvtest::readFile("data/profile.sav").size(), 1u);
    KS_API_FILE_CLOSE(handle);
    EXPECT_EQ(kvtest::readFile("data/profile.sav").size(), 3u);
    EXPECT_FALSE(kvtest::fileExists("data/profile.sav.tmp"));
}

TEST_F(KestrelFileTest, EightSlotsAndNamesStayInTheirFolder) {
    kvtest::writeFile("data/a.sav", std::string("A"));
    int handles[KS_API_FILE_SLOTS];
    for (int& handle : handles) {
        handle = KS_API_FILE_OPEN("a.sav", "rb");
        EXPECT_NE(handle, 0);
    }
    EXPECT_EQ(KS_API_FILE_OPEN("a.sav", "rb"), 0) << "a ninth file";
    // The slots must be free again before the name checks: with a full table any open would fail,
    // and a zero would say nothing about the name.
    for (int handle : handles)
        KS_API_FILE_CLOSE(handle);
    for (const char* name : {"../a.sav", "/etc/passwd", "x/../../a.sav", ""})
        EXPECT_EQ(KS_API_FILE_OPEN(name, "rb"), 0) << name;
    // The buffer is null, so the handle has to be refused before anything is copied.
    EXPECT_EQ(KS_API_FILE_READ(nullptr, 1, 1, 3), 0u) << "a closed handle";
}

} // namespace
