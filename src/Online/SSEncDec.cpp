/*
 * Converts bytes to text in a 64-character alphabet and back, six bits per character with the
 * lowest bits first. Both directions collect bits in a small accumulator and take out full groups
 * from its low end.
 */
#include "Online/SSEncDec.h"

#include "Online/KestrelApi.h"

#include <cstring>

char SSEncDec_GetCharFromKeyByIndex(int index) {
    return SSENCDEC_ALPHABET[index & 63];
}

int SSEncDec_GetKeyFromChar(char character) {
    // strchr also finds the terminating zero, which would give an index past the alphabet.
    if (character == '\0')
        return -1;
    const char* at = std::strchr(SSENCDEC_ALPHABET, character);
    return at ? static_cast<int>(at - SSENCDEC_ALPHABET) : -1;
}

std::string SSEncDec_ByteArray2Blob(const unsigned char* bytes, size_t length) {
    std::string blob;
    blob.reserve(length * 8 / 6 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        // Byte 65 gives index 65 & 63 = 1, then the two bits left over give index 1 again.
        bits |= static_cast<uint32_t>(bytes[i]) << count;
        count += 8;
        while (count >= 6) {
            blob += SSEncDec_GetCharFromKeyByIndex(static_cast<int>(bits & 63));
            bits >>= 6;
            count -= 6;
        }
    }
    // Three bytes fill four characters exactly and get a fifth of index 0; the decoder computes 5
    // * 6 / 8 = 3 bytes and drops the extra bits.
    if (count > 0)
        blob += SSEncDec_GetCharFromKeyByIndex(static_cast<int>(bits & 63));
    else if (length > 0)
        blob += SSEncDec_GetCharFromKeyByIndex(0); // the stream ended on a group boundary
    return blob;
}

std::string SSEncDec_String2Blob(const char* text) {
    return SSEncDec_ByteArray2Blob(reinterpret_cast<const unsigned char*>(text ? text : ""),
                                   static_cast<size_t>(KS_API_STRLEN(text)));
}

bool SSEncDec_Blob2ByteArray(const std::string& blob, std::string& bytes) {
    bytes.clear();
    const size_t total = blob.size() * 6 / 8;
    std::string decoded;
    decoded.reserve(total);
    uint32_t bits = 0;
    int count = 0;
    for (char character : blob) {
        const int value = SSEncDec_GetKeyFromChar(character);
        // One foreign character fails the whole blob, and bytes stays empty because the result is
        // swapped in only at the end.
        if (value < 0)
            return false;
        bits |= static_cast<uint32_t>(value) << count;
        count += 6;
        if (count >= 8 && decoded.size() < total) {
            decoded += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    bytes.swap(decoded);
    return true;
}
