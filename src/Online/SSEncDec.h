#pragma once

// The request encoder: every web request text travels as the value of the
// query or form key "b", coded 6 bits to a character, least significant
// bits first, over an alphabet of 64 characters that are all unreserved in
// a URL query. The coding only makes the text URL-safe: it hides nothing,
// the transport's TLS is what protects a request.

#include <string>

// The alphabet shared with the web server: index 0..63 to character. It is
// part of the service's configuration; changing it breaks every request.
constexpr char SSENCDEC_ALPHABET[] = "mw-x5Nb92FITa_hujlsJzned0qO6BorGW3MpQAc8HPtRig4fXEy1UCvLYSD7ZVkK";
static_assert(sizeof(SSENCDEC_ALPHABET) == 65, "the alphabet has 64 characters");

// The character of a 6-bit value (only the low 6 bits are used).
char SSEncDec_GetCharFromKeyByIndex(int index);
// The value of an alphabet character, or -1 for any other character.
int SSEncDec_GetKeyFromChar(char character);

// ceil(length * 8 / 6) characters, one more (the character of 0) when the
// length is a non-zero multiple of 3; empty for no bytes.
std::string SSEncDec_ByteArray2Blob(const unsigned char* bytes, size_t length);
std::string SSEncDec_String2Blob(const char* text);
// The inverse: blob length * 6 / 8 bytes, bits beyond the last full byte
// dropped. False (and no bytes) when the blob holds a character outside the
// alphabet.
bool SSEncDec_Blob2ByteArray(const std::string& blob, std::string& bytes);
