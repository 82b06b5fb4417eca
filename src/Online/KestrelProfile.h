#pragma once
// The saved login profile "profile.sav" (save folder): exactly 64 bytes,
// the login name in the first 32 (zero-padded) and a password field of 32
// bytes that this client always writes as zeros. The password itself lives
// in a credential store under the login name. A file whose password field
// is not zero (written by an older client) gives its password once: it
// moves into the store and the file is rewritten with the field zeroed.
#include <memory>
#include <string>

// Where the account password is kept between logins, under the login name.
class KestrelCredentialStore {
public:
    virtual ~KestrelCredentialStore() = default;
    // False when the password could not be kept.
    virtual bool Store(const std::string& loginName, const std::string& password) = 0;
    // Empty when there is none.
    virtual std::string Fetch(const std::string& loginName) = 0;
    virtual void Forget(const std::string& loginName) = 0;
};

// The default store: the password is held for the life of the process
// only, so the player types it again after a restart.
class KestrelProcessCredentialStore : public KestrelCredentialStore {
public:
    ~KestrelProcessCredentialStore() override;
    bool Store(const std::string& loginName, const std::string& password) override;
    std::string Fetch(const std::string& loginName) override;
    void Forget(const std::string& loginName) override;

private:
    std::string m_name;
    std::string m_password;
};

namespace KestrelProfile {
constexpr const char* FILE_NAME = "profile.sav";
constexpr size_t FIELD_SIZE = 32;
constexpr size_t FILE_SIZE = 2 * FIELD_SIZE;

// Writes the name (its first 32 bytes) and a zeroed password field, then
// stores the password under the name. False when the file cannot be
// written (the store is then left as it was).
bool Save(const std::string& loginName, const std::string& password, KestrelCredentialStore& store);
// Reads the name and takes the password from the store, or from a legacy
// file's password field (then scrubbed as above). False, with both empty,
// when the file is missing or is not 64 bytes.
bool Load(KestrelCredentialStore& store, std::string& loginName, std::string& password);
} // namespace KestrelProfile
