// "profile.sav": the name saved without the password, which goes to the
// credential store; a file of an older client that holds the password gives
// it once and is rewritten without it; files of the wrong size are refused.
#include "Online/KestrelApi.h"
#include "Online/KestrelProfile.h"

#include "MemoryCredentialStore.h"
#include "WebTestFolder.h"
#include "writers/OnlineProfileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using kvtest::MemoryCredentialStore;

class ProfileFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.ok()); }
    std::string bytes() const { return m_folder.read("profile.sav"); }
    void writeBytes(const std::string& data) const { m_folder.write("profile.sav", data); }
    kvtest::WebTestFolder m_folder;
};

TEST_F(ProfileFile, TheNameRoundTripsAndThePasswordStaysInTheStore) {
    MemoryCredentialStore store;
    ASSERT_TRUE(KestrelProfile::Save("alice", "s3cret", store));
    const std::string file = bytes();
    ASSERT_EQ(64u, file.size());
    // The file has a fixed size: 5 characters and 59 zeros are 64 bytes, with no trace of the
    // password.
    EXPECT_EQ(std::string("alice") + std::string(59, '\0'), file);
    EXPECT_EQ("s3cret", store.entries["alice"]);

    // Preset so that a Load that leaves its outputs alone would be noticed.
    std::string name = "old", password = "old";
    ASSERT_TRUE(KestrelProfile::Load(store, name, password));
    EXPECT_EQ("alice", name);
    EXPECT_EQ("s3cret", password);

    // The default store keeps the password for this process only.
    KestrelProcessCredentialStore process;
    // The file keeps 32 of the 40 characters. Load has nothing but this shortened name to go by,
    // so the password must be found with it.
    ASSERT_TRUE(KestrelProfile::Save(std::string(40, 'n'), "pw", process));
    ASSERT_TRUE(KestrelProfile::Load(process, name, password));
    EXPECT_EQ(std::string(32, 'n'), name);
    EXPECT_EQ("pw", password);
    // A new store object stands for a restart. Load still succeeds, because success means that the
    // name was read; the password is then empty.
    KestrelProcessCredentialStore afterRestart;
    ASSERT_TRUE(KestrelProfile::Load(afterRestart, name, password));
    EXPECT_EQ("", password);
}

TEST_F(ProfileFile, ALegacyPasswordIsMovedToTheStoreAndScrubbedFromTheFile) {
    std::vector<unsigned char> legacy;
    ASSERT_EQ(kvwriters::EPS_OK, kvwriters::writeLegacyProfile("bob", "hunter2", legacy));
    writeBytes(std::string(legacy.begin(), legacy.end()));
    MemoryCredentialStore store;
    std::string name, password;
    ASSERT_TRUE(KestrelProfile::Load(store, name, password));
    EXPECT_EQ("bob", name);
    EXPECT_EQ("hunter2", password);
    EXPECT_EQ("hunter2", store.entries["bob"]);
    // The size stays at 64 (3 + 61), so the rewritten file is valid for the next Load, which can
    // take the password from nowhere but the store.
    EXPECT_EQ(std::string("bob") + std::string(61, '\0'), bytes());
    // Next time it comes from the store.
    ASSERT_TRUE(KestrelProfile::Load(store, name, password));
    EXPECT_EQ("hunter2", password);
}

TEST_F(ProfileFile, MissingOrMisSizedFilesGiveNothingAndStayUntouched) {
    MemoryCredentialStore store;
    std::string name = "x", password = "y";
    EXPECT_FALSE(KestrelProfile::Load(store, name, password));
    EXPECT_EQ("", name);
    EXPECT_EQ("", password);
    // 63 and 65 lie on either side of the valid 64. The files are full of letters, so one accepted
    // by mistake would yield a name and put a password into the store.
    for (const size_t size : {0u, 63u, 65u, 4096u}) {
        SCOPED_TRACE(size);
        const std::string data(size, 'a');
        writeBytes(data);
        EXPECT_FALSE(KestrelProfile::Load(store, name, password));
        EXPECT_EQ("", name);
        // A refused file is neither repaired nor emptied.
        EXPECT_EQ(data, bytes());
    }
    EXPECT_TRUE(store.entries.empty());
}

} // namespace
