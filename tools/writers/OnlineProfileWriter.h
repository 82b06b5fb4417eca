#pragma once

#include <string>
#include <vector>

namespace kvwriters {

// The saved login profile "profile.sav" in the save folder: exactly 64
// bytes, the login name zero-padded to 32 bytes, then a 32-byte password
// field of zeros. The password is never in the file: the client keeps it
// in its credential store under the login name. Only a file of an older
// client carries it in that field, in the clear; the client moves such a
// password into the store and rewrites the file zeroed.
enum E_PROFILE_STATUS {
    EPS_OK = 0,
    EPS_NAME_TOO_LONG,
    EPS_ZERO_IN_NAME,
    EPS_BAD_LEGACY_PASSWORD,
    EPS_COUNT
};
const char* profileStatusName(E_PROFILE_STATUS status);

constexpr const char* PROFILE_FILE = "profile.sav";
constexpr size_t PROFILE_FIELD_SIZE = 32;
constexpr size_t PROFILE_FILE_SIZE = 2 * PROFILE_FIELD_SIZE;

// The 64 bytes in out, or the first thing the file cannot hold (out empty).
E_PROFILE_STATUS writeProfile(const std::string& loginName, std::vector<unsigned char>& out);

// An older client's file with the password field filled (1 to 32 bytes, no
// zero): a fixture for the tests of its move into the credential store.
// The tool offers no such file.
E_PROFILE_STATUS writeLegacyProfile(const std::string& loginName, const std::string& password,
                                    std::vector<unsigned char>& out);

} // namespace kvwriters
