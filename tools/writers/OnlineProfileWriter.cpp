/*
 * Builds the 64-byte login profile from two zero-padded fields of 32 bytes. Both writers check
 * their texts before putField sees them and leave out empty on failure. The legacy writer reuses
 * writeProfile for the name, then puts a real password in place of the zeroed second field.
 */
#include "writers/OnlineProfileWriter.h"

namespace kvwriters {

namespace {

// A field's text up to 32 bytes without a zero: the reader ends it at the
// first zero or at the field's end.
bool fitsField(const std::string& text) { return text.size() <= PROFILE_FIELD_SIZE; }
bool holdsZero(const std::string& text) { return text.find('\0') != std::string::npos; }

// Needs a text that passed fitsField. A 5-byte name on an empty vector gives 5 + 32 - 5 = 32
// bytes, the last 27 of them zero.
void putField(std::vector<unsigned char>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + PROFILE_FIELD_SIZE - text.size(), 0);
}

} // namespace

const char* profileStatusName(E_PROFILE_STATUS status) {
    static const char* const NAMES[] = {
        "ok",                                                           // EPS_OK
        "the login name is longer than its 32 bytes",                   // EPS_NAME_TOO_LONG
        "the login name holds a zero byte, which would end it there",   // EPS_ZERO_IN_NAME
        "an older client's password is empty, over 32 bytes or holds a zero", // EPS_BAD_LEGACY_PASSWORD
    };
    // Catches a status added without a name, but not names in the wrong order: the position in the
    // table must match the enum value.
    static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == EPS_COUNT, "one name per profile status");
    return status >= 0 && status < EPS_COUNT ? NAMES[status] : "unknown status";
}

E_PROFILE_STATUS writeProfile(const std::string& loginName, std::vector<unsigned char>& out) {
    out.clear();
    if (!fitsField(loginName))
        return EPS_NAME_TOO_LONG;
    if (holdsZero(loginName))
        return EPS_ZERO_IN_NAME;
    putField(out, loginName);
    putField(out, std::string());
    return EPS_OK;
}

E_PROFILE_STATUS writeLegacyProfile(const std::string& loginName, const std::string& password,
                                    std::vector<unsigned char>& out) {
    out.clear();
    // The password is checked before the name, so when both are bad the password's status is
    // returned.
    if (password.empty() || !fitsField(password) || holdsZero(password))
        return EPS_BAD_LEGACY_PASSWORD;
    std::vector<unsigned char> bytes;
    const E_PROFILE_STATUS status = writeProfile(loginName, bytes);
    if (status != EPS_OK)
        return status;
    // Cuts the 64 bytes back to the name field; without this the password would be appended as a
    // third field.
    bytes.resize(PROFILE_FIELD_SIZE);
    putField(bytes, password);
    out.swap(bytes);
    return EPS_OK;
}

} // namespace kvwriters
