/*
 * Tests how CGameSettings saves to and loads from data/settings.dat: the exact bytes of the
 * record, and what happens when the file is missing, of another version, cut short or cannot be
 * written. Most tests fill an object with setNonDefaults, save it, edit the resulting bytes and
 * load them into a fresh object. A failed load must leave that object alone, which shows in
 * defaults such as control scheme 1, where the written record holds 2.
 */
#include "Application/Data/CGameSettings.h"
#include "Application/Data/IGameSettingsHost.h"
#include "support/ByteWriter.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace cgame_settings_test {
namespace {

typedef std::vector<unsigned char> Bytes;
const char* const kPath = "data/settings.dat";

class RecordingHost : public IGameSettingsHost {
public:
    int language = -1;
    int levels = 0;
    std::vector<int> orientations;

    int GetLanguage() const override { return language; }
    void SetLanguage(int value) override { language = value; }
    int GetCatalogueLevelCount() const override { return levels; }
    // Load passes the stored orientation on with both flags false. A call with either one true
    // fails the test right here, even where the test itself looks only at the recorded numbers.
    void SetOrientation(int orientation, bool force, bool store) override {
        EXPECT_FALSE(force);
        EXPECT_FALSE(store);
        orientations.push_back(orientation);
    }
};

class CGameSettingsTest : public kvtest::TempDataDirTest {};

// The values differ from the defaults that DefaultsAndSingleton checks, so a field that Load skips
// shows up as a mismatch. -7 needs a sign and 70000 more than 16 bits, so a narrower field could
// not bring them back.
void setNonDefaults(CGameSettings& s) {
    s.m_orientation = 3;
    s.m_freeOrientation = false;
    s.m_optionFlag1 = true;
    s.m_controlScheme = 2;
    s.m_optionFlag2 = false;
    s.m_optionFlag3 = false;
    s.m_optionFlag4 = true;
    s.m_optionBits = {true, false, true};
    s.m_timeFactor = 2.0f;
    s.m_timeFactorSlider = 9.0f;
    s.m_soundVolume = 0.25f;
    s.m_musicVolume = 1.0f;
    s.m_masterVolume = 0.0f;
    s.m_optionValue1 = -7;
    s.m_optionValue2 = 70000;
    s.m_levelKind = 1;
    s.m_optionFlag5 = false;
    s.m_optionFlag6 = false;
    s.m_optionFlag7 = true;
    s.m_optionFlag8 = false;
    s.m_interfaceOpacity = 0.5f;
    s.m_scrollSensitivity = 1.9f;
    s.m_unlocked = {true, true, false};
    s.m_completed = {true, false, false};
    s.m_lastValue = 12345;
}

// Leaves out m_timeFactor and m_timeFactorSlider, which are not in the record: after a round trip
// the loading object still has 1 and 5, not 2 and 9. Floats can be compared exactly because the
// file carries their four bytes unrounded.
void expectStoredFieldsEqual(const CGameSettings& a, const CGameSettings& b) {
    EXPECT_EQ(a.m_orientation, b.m_orientation);
    EXPECT_EQ(a.m_freeOrientation, b.m_freeOrientation);
    EXPECT_EQ(a.m_optionFlag1, b.m_optionFlag1);
    EXPECT_EQ(a.m_controlScheme, b.m_controlScheme);
    EXPECT_EQ(a.m_optionFlag2, b.m_optionFlag2);
    EXPECT_EQ(a.m_optionFlag3, b.m_optionFlag3);
    EXPECT_EQ(a.m_optionFlag4, b.m_optionFlag4);
    EXPECT_EQ(a.m_optionBits, b.m_optionBits);
    EXPECT_EQ(a.m_soundVolume, b.m_soundVolume);
    EXPECT_EQ(a.m_musicVolume, b.m_musicVolume);
    EXPECT_EQ(a.m_masterVolume, b.m_masterVolume);
    EXPECT_EQ(a.m_optionValue1, b.m_optionValue1);
    EXPECT_EQ(a.m_optionValue2, b.m_optionValue2);
    EXPECT_EQ(a.m_levelKind, b.m_levelKind);
    EXPECT_EQ(a.m_optionFlag5, b.m_optionFlag5);
    EXPECT_EQ(a.m_optionFlag6, b.m_optionFlag6);
    EXPECT_EQ(a.m_optionFlag7, b.m_optionFlag7);
    EXPECT_EQ(a.m_optionFlag8, b.m_optionFlag8);
    EXPECT_EQ(a.m_interfaceOpacity, b.m_interfaceOpacity);
    EXPECT_EQ(a.m_scrollSensitivity, b.m_scrollSensitivity);
    EXPECT_EQ(a.m_unlocked, b.m_unlocked);
    EXPECT_EQ(a.m_completed, b.m_completed);
    EXPECT_EQ(a.m_lastValue, b.m_lastValue);
}

TEST_F(CGameSettingsTest, DefaultsAndSingleton) {
    EXPECT_EQ(nullptr, CGameSettings::instance());
    {
        // The constructor registers the object as the instance and the destructor clears it again,
        // so the inner scope has to end before the last check can see nullptr.
        CGameSettings s;
        EXPECT_EQ(&s, CGameSettings::instance());
        EXPECT_EQ(0, s.m_orientation);
        EXPECT_TRUE(s.m_freeOrientation);
        EXPECT_EQ(1, s.m_controlScheme);
        EXPECT_EQ(1.0f, s.m_timeFactor);
        EXPECT_EQ(5.0f, s.m_timeFactorSlider);
        EXPECT_EQ(0.7f, s.m_masterVolume);
        EXPECT_EQ(0.75f, s.m_interfaceOpacity);
        EXPECT_EQ(1.4f, s.m_scrollSensitivity);
        EXPECT_TRUE(s.m_unlocked.empty());
        // A missing file leaves the defaults.
        EXPECT_FALSE(s.Load());
        EXPECT_FALSE(s.Delete());
    }
    EXPECT_EQ(nullptr, CGameSettings::instance());
}

TEST_F(CGameSettingsTest, RoundTripAndRecordLayout) {
    RecordingHost host;
    host.language = 4;
    host.levels = 300;
    CGameSettings saved;
    saved.SetHost(&host);
    setNonDefaults(saved);
    ASSERT_TRUE(saved.Save());
    EXPECT_FALSE(kvtest::fileExists("data/settings.dat.tmp"));

    Bytes file = kvtest::readFile(kPath);
    // 15 bytes up to flag 2, 4 + 3 option bits, 12 of volumes, 18 up to
    // flag 8, 8 of opacity and scroll, 4 language, 1 level count, 4 + 6
    // level entries, 4 last value.
    ASSERT_EQ(79u, file.size());
    kvtest::ByteWriter head;
    // Version, orientation, two flags, control scheme and flag 2 fill offsets 0 to 14. The option
    // bits follow as a count at 15 and one byte each at 19 to 21, then the first volume at 22.
    // DamagedFilesChangeNothing patches the count at 15 and so depends on this order.
    head.u32le(39).u32le(3).u8(0).u8(1).u32le(2).u8(0).u32le(3).u8(1).u8(0).u8(1).f32le(0.25f);
    EXPECT_EQ(head.bytes, Bytes(file.begin(), file.begin() + long(head.size())));
    int language;
    std::memcpy(&language, &file[60], 4);
    EXPECT_EQ(4, language);
    EXPECT_EQ(44, file[64]);  // 300 levels modulo 256
    kvtest::ByteWriter tail;
    // The level entries are interleaved behind one count: unlocked {1, 1, 0} and completed {1, 0,
    // 0} become the pairs 1 1, 1 0 and 0 0.
    tail.u32le(3).u8(1).u8(1).u8(1).u8(0).u8(0).u8(0).u32le(12345);
    EXPECT_EQ(tail.bytes, Bytes(file.end() - long(tail.size()), file.end()));

    RecordingHost loadHost;
    CGameSettings loaded;
    loaded.SetHost(&loadHost);
    loaded.m_unlocked = {false};  // replaced, not appended to
    ASSERT_TRUE(loaded.Load());
    expectStoredFieldsEqual(saved, loaded);
    EXPECT_EQ(1.0f, loaded.m_timeFactor);
    EXPECT_EQ(5.0f, loaded.m_timeFactorSlider);
    EXPECT_EQ(4, loadHost.language);
    EXPECT_EQ(std::vector<int>{3}, loadHost.orientations);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(3u, loaded.m_unlocked.size());

    // Without a host the language is stored as "none".
    CGameSettings alone;
    ASSERT_TRUE(alone.Save());
    file = kvtest::readFile(kPath);
    // Counted from the end, because this object has no option bits or level entries and its record
    // is shorter: last value 4, entry count 4, level count 1 and the language itself 4 make 13.
    std::memcpy(&language, &file[file.size() - 13], 4);
    EXPECT_EQ(-1, language);
    EXPECT_TRUE(alone.Delete());
    EXPECT_FALSE(kvtest::fileExists(kPath));
}

TEST_F(CGameSettingsTest, OtherVersionIsKeptAsideAndIgnored) {
    CGameSettings writer;
    setNonDefaults(writer);
    ASSERT_TRUE(writer.Save());
    Bytes file = kvtest::readFile(kPath);
    // The version is stored low byte first, so this alone turns 39 into 38.
    file[0] = 38;
    ASSERT_TRUE(kvtest::writeFile(kPath, file));

    CGameSettings s;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.Load());
    EXPECT_EQ("SETTINGS version mismatch!!!\nDELETING SETTINGS SAVE!!!\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, s.m_controlScheme);
    EXPECT_TRUE(s.m_optionBits.empty());
    EXPECT_FALSE(kvtest::fileExists(kPath));
    EXPECT_EQ(file, kvtest::readFile("data/settings.dat.bak"));

    ASSERT_TRUE(s.Save());
    EXPECT_EQ(39, kvtest::readFile(kPath)[0]);
}

// A backup is never replaced by a file that failed to load, whether this
// program can read the backup (its own version) or not (a newer one's);
// a file too short for its version is damage, not another version, so it
// is never moved aside either.
TEST_F(CGameSettingsTest, BackupIsNeverReplacedByAFileThatFailedToLoad) {
    CGameSettings writer;
    setNonDefaults(writer);
    ASSERT_TRUE(writer.Save());
    const Bytes valid = kvtest::readFile(kPath);
    Bytes newer = valid;
    newer[0] = 40;
    const Bytes noBackup;
    const Bytes tooShort = {39, 0};
    // The first four bytes form a complete version that is not 39, so this counts as another
    // version and not as damage; it stays in place only because a backup already exists.
    const Bytes garbage = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3};
    const struct SCase {
        const char* name;
        Bytes file;
        Bytes backup; // empty: none
        bool movedAside;
        const char* log;
    } cases[] = {
        {"too short, newer backup", tooShort, newer, false, "file damaged or short"},
        {"too short, no backup", tooShort, noBackup, false, "file damaged or short"},
        {"garbage version, valid backup", garbage, valid, false, "the backup kept"},
        {"garbage version, newer backup", garbage, newer, false, "the backup kept"},
        {"other version, no backup", newer, noBackup, true, "DELETING SETTINGS SAVE!!!"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so a backup left by one case would change the outcome of the
        // next.
        std::remove("data/settings.dat.bak");
        if (!c.backup.empty()) {
            ASSERT_TRUE(kvtest::writeFile("data/settings.dat.bak", c.backup));
        }
        ASSERT_TRUE(kvtest::writeFile(kPath, c.file));
        CGameSettings s;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(s.Load());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        EXPECT_EQ(1, s.m_controlScheme);
        if (c.movedAside) {
            EXPECT_FALSE(kvtest::fileExists(kPath));
            EXPECT_EQ(c.file, kvtest::readFile("data/settings.dat.bak"));
            continue;
        }
        EXPECT_EQ(c.file, kvtest::readFile(kPath));
        EXPECT_EQ(!c.backup.empty(), kvtest::fileExists("data/settings.dat.bak"));
        if (!c.backup.empty()) {
            EXPECT_EQ(c.backup, kvtest::readFile("data/settings.dat.bak"));
        }
    }
}

// Settings sit in stdio's buffer until the file is closed, so a full disk
// shows only then; the short file must not replace the good one.
TEST_F(CGameSettingsTest, SaveLostWhenClosingKeepsTheOldFile) {
    CGameSettings writer;
    setNonDefaults(writer);
    ASSERT_TRUE(writer.Save());
    const Bytes good = kvtest::readFile(kPath);
    // /dev/full can be opened but fails writes with a disk-full error. The link sits at the name
    // Save opens for its temporary, and it is made after the first save, which needs that name for
    // a real file.
    ASSERT_EQ(0, symlink("/dev/full", "data/settings.dat.tmp"));
    writer.m_lastValue = 1;
    ASSERT_FALSE(writer.Save());
    EXPECT_EQ(good, kvtest::readFile(kPath));
    EXPECT_FALSE(kvtest::fileExists("data/settings.dat.tmp"));
}

TEST_F(CGameSettingsTest, DamagedFilesChangeNothing) {
    CGameSettings writer;
    setNonDefaults(writer);
    ASSERT_TRUE(writer.Save());
    const Bytes good = kvtest::readFile(kPath);

    std::vector<Bytes> damaged;
    // Starts at 4 so that the version is complete and matches, and the loss lies in the fields
    // behind it. A record of 79 bytes gives 75 prefixes, cases 0 to 74.
    for (size_t cut = 4; cut < good.size(); ++cut)
        damaged.push_back(Bytes(good.begin(), good.begin() + long(cut)));
    Bytes hugeBits = good;
    // The option bit count at 15 becomes 0x7FFFFFFF, over two billion entries, with only 60 bytes
    // left behind it.
    hugeBits[15] = hugeBits[16] = hugeBits[17] = 0xFF;
    hugeBits[18] = 0x7F;
    damaged.push_back(hugeBits);
    Bytes negativeLevels = good;
    // The level entry count at 65 becomes -1 as a signed number, or over four billion as an
    // unsigned one.
    std::memset(&negativeLevels[65], 0xFF, 4);
    damaged.push_back(negativeLevels);

    for (size_t i = 0; i < damaged.size(); ++i) {
        ASSERT_TRUE(kvtest::writeFile(kPath, damaged[i]));
        RecordingHost host;
        CGameSettings s;
        s.SetHost(&host);
        // Differs from the empty default, so a Load that cleared or filled the list before finding
        // the damage would be caught.
        s.m_unlocked = {true};
        EXPECT_FALSE(s.Load()) << "case " << i;
        EXPECT_EQ(1, s.m_controlScheme) << "case " << i;
        EXPECT_EQ(std::vector<bool>{true}, s.m_unlocked) << "case " << i;
        EXPECT_TRUE(s.m_optionBits.empty()) << "case " << i;
        // The host must not receive a language or orientation from a record whose damage comes
        // later, so Load may call it only once the whole record has been read.
        EXPECT_EQ(-1, host.language);
        EXPECT_TRUE(host.orientations.empty());
    }
}

} // namespace
} // namespace cgame_settings_test
