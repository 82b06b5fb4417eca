/*
 * Keeps the last login name in a fixed-size file and its password in a credential store passed in
 * by the caller. Save writes the file first and then hands the password to the store; Load reads
 * the name and uses it as the key to fetch the password. A file that still has a password in its
 * second field is migrated during Load.
 */
#include "Online/KestrelProfile.h"

#include "Online/KestrelApi.h"
#include "Online/KestrelWebComponent.h"

#include <algorithm>
#include <cstring>

KestrelProcessCredentialStore::~KestrelProcessCredentialStore() { KestrelWipe(m_password); }

// There is one slot: storing a second login replaces the first, whose password is wiped
// beforehand.
bool KestrelProcessCredentialStore::Store(const std::string& loginName, const std::string& password) {
    KestrelWipe(m_password);
    m_name = loginName;
    m_password = password;
    return true;
}

std::string KestrelProcessCredentialStore::Fetch(const std::string& loginName) {
    return loginName == m_name ? m_password : std::string();
}

void KestrelProcessCredentialStore::Forget(const std::string& loginName) {
    if (loginName == m_name) {
        KestrelWipe(m_password);
        m_name.clear();
    }
}

namespace KestrelProfile {

namespace {

// A name that fills the whole field has no terminating zero, so the length is bounded by
// FIELD_SIZE.
std::string fieldText(const char* field) { return std::string(field, strnlen(field, FIELD_SIZE)); }

bool writeFile(const std::string& loginName) {
    // Zero filling matters: Load takes a second field of all zeros to mean that no password is in
    // the file.
    char bytes[FILE_SIZE] = {};
    std::memcpy(bytes, loginName.data(), std::min(loginName.size(), FIELD_SIZE));
    const int file = KS_API_FILE_OPEN(FILE_NAME, "wb");
    if (!file) {
        KS_DEBUG_OUT("SaveProfile(), Error creating file %s \n", FILE_NAME);
        return false;
    }
    const bool written = KS_API_FILE_WRITE(bytes, 1, FILE_SIZE, file) == FILE_SIZE;
    KS_API_FILE_CLOSE(file);
    if (!written)
        KS_DEBUG_OUT("SaveProfile(), Error writing file %s \n", FILE_NAME);
    return written;
}

} // namespace

bool Save(const std::string& loginName, const std::string& password, KestrelCredentialStore& store) {
    if (!writeFile(loginName))
        return false;
    // The key is cut to the field size just as the file cuts it, so a later Load looks up the same
    // name. A store failure is only logged, and Save still succeeds.
    if (!store.Store(fieldText(loginName.c_str()), password))
        KS_DEBUG_OUT("SaveProfile(), the password was not kept\n");
    return true;
}

bool Load(KestrelCredentialStore& store, std::string& loginName, std::string& password) {
    // Both outputs are emptied first, so a failed Load leaves no earlier values behind.
    KestrelWipe(password);
    loginName.clear();
    const int file = KS_API_FILE_OPEN(FILE_NAME, "rb");
    if (!file) {
        KS_DEBUG_OUT("LoadProfile(), File %s not found \n", FILE_NAME);
        return false;
    }
    char bytes[FILE_SIZE + 1] = {};
    const long length = KS_API_FILE_GET_LENGTH(file);
    // Any other file length counts as nothing read and is rejected below.
    const size_t got = length == static_cast<long>(FILE_SIZE) ? KS_API_FILE_READ(bytes, 1, FILE_SIZE, file) : 0;
    KS_API_FILE_CLOSE(file);
    if (got != FILE_SIZE) {
        KS_DEBUG_OUT("LoadProfile(), %s is not a profile\n", FILE_NAME);
        return false;
    }
    loginName = fieldText(bytes);
    const char* field = bytes + FIELD_SIZE;
    bool legacy = false;
    for (size_t i = 0; i < FIELD_SIZE && !legacy; ++i)
        legacy = field[i] != 0;
    if (legacy) {
        password = fieldText(field);
        std::memset(bytes, 0, sizeof bytes);
        KS_DEBUG_OUT("LoadProfile(), the password moves out of %s\n", FILE_NAME);
        store.Store(loginName, password);
        writeFile(loginName);
    } else {
        password = store.Fetch(loginName);
    }
    return true;
}

} // namespace KestrelProfile
