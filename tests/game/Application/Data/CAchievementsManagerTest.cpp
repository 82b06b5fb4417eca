/*
 * Tests the achievements manager by feeding it game events and reading back its flags, counters,
 * log lines and saved file. A base fixture holds one manager with a fixed clock and a permissive
 * context, and a derived one adds a compiled string pack for the titles and icon names. Unlocks,
 * crates, researches, megaunits and finished games go in through their own calls, and the results
 * are compared as sorted id lists, remaining-work bit masks or raw bytes at fixed file offsets.
 * Saving is a side effect of unlocking, so the tests that plant or delete the file depend on the
 * order of their steps.
 */
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/StringManager.h"
#include "quarn/io/fileFactories.h"
#include "support/CGameLogCapture.h"
#include "support/StringPackCompiler.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

typedef std::vector<unsigned char> Bytes;
const char* const kPath = "data/achievments.dat";
const char* const kBackup = "data/achievments.dat.bak";

// A constant time makes the stored unlock times predictable, both in memory and in the file.
int32_t FixedClock() { return 1234567; }

// Builds a little-endian value byte by byte, because several fields sit at odd offsets such as 241
// and 259. Each byte is widened to unsigned before its shift, so a high bit in the fourth byte is
// not shifted into a signed int. There is no bounds check, so assert the file size before calling
// it.
int32_t ReadS32(const Bytes& file, size_t at) {
    return int32_t(uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
                   uint32_t(file[at + 3]) << 24);
}

class AchievementsTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override { manager.SetClock(FixedClock); }
    // Collects the ids in ascending order, whatever order they were unlocked in. Expected lists
    // compared with it must therefore be sorted, unlike those for GetNewlyUnlocked.
    std::vector<int> Unlocked(const CAchievementsManager& m) const {
        std::vector<int> ids;
        for (int i = 0; i < CAchievementsManager::ACHIEVEMENT_COUNT; ++i)
            if (m.IsUnlocked(i))
                ids.push_back(i);
        return ids;
    }

    // GoogleTest builds a new fixture for each test, so the counters and masks start afresh every
    // time.
    CAchievementsManager manager;
    // Left at its defaults, this context lets unlocks through; the tests that need a refusal build
    // their own.
    SAchievementContext context;
};

TEST_F(AchievementsTest, UnlocksOnceOutsideRestrictedLevelsAndReplays) {
    manager.ActivateAchievementById(47, context);
    EXPECT_TRUE(manager.IsUnlocked(47));
    EXPECT_EQ(1234567, manager.GetEntry(47).unlockTime);
    EXPECT_EQ(3075 + 47, manager.GetEntry(47).titleText);
    EXPECT_TRUE(kvtest::fileExists(kPath)) << "every unlock is saved";

    // Once unlocked, nothing changes and nothing is written.
    ASSERT_EQ(0, unlink(kPath));
    // A different time would show up in entry 47 if the second activation overwrote it, just as
    // the deleted file would reappear if it saved again.
    manager.SetClock([]() -> int32_t { return 99; });
    manager.ActivateAchievementById(47, context);
    EXPECT_EQ(1234567, manager.GetEntry(47).unlockTime);
    EXPECT_EQ(1, manager.GetUnlockedCount());
    EXPECT_FALSE(kvtest::fileExists(kPath));

    // Of the two ids tried on the restricted level, 3 is refused and 25 is let through. A replay
    // refuses 4, and -1 and 57 lie just outside the valid ids 0 to 56.
    SAchievementContext restricted;
    restricted.levelKind = SAchievementContext::RESTRICTED_LEVEL_KIND;
    manager.ActivateAchievementById(3, restricted);
    manager.ActivateAchievementById(25, restricted);
    SAchievementContext replay;
    replay.replayPlayingBack = true;
    manager.ActivateAchievementById(4, replay);
    manager.ActivateAchievementById(-1, context);
    manager.ActivateAchievementById(57, context);
    EXPECT_EQ((std::vector<int>{25, 47}), Unlocked(manager));
    // This list keeps the order of unlocking, so 47 comes before 25 here and after it in the
    // sorted list above.
    EXPECT_EQ((std::vector<int>{47, 25}), manager.GetNewlyUnlocked());
}

// Leaving out id 30 and the all-achievements one gives 57 - 2 = 55. Unlocking 30 makes 56, which
// brings in the last one within the same call, so the count goes straight to 57.
TEST_F(AchievementsTest, TheFiftySixthUnlockAlsoUnlocksTheLastOne) {
    for (int id = 0; id < CAchievementsManager::ACHIEVEMENT_COUNT; ++id)
        if (id != CAchievementsManager::ACH_ALL_ACHIEVEMENTS && id != 30)
            manager.ActivateAchievementById(id, context);
    EXPECT_EQ(55, manager.GetUnlockedCount());
    EXPECT_FALSE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_ACHIEVEMENTS));
    manager.ActivateAchievementById(30, context);
    EXPECT_EQ(57, manager.GetUnlockedCount());
    EXPECT_TRUE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_ACHIEVEMENTS));
}

// Unlocked by hand first, the last one is not unlocked a second time when
// the others are all in: the count stays the number of unlocked ones.
TEST_F(AchievementsTest, AnAlreadyUnlockedLastOneIsNotCountedTwice) {
    manager.ActivateAchievementById(CAchievementsManager::ACH_ALL_ACHIEVEMENTS, context);
    // The loop stops before id 56 and meets the already unlocked one again on its way, which must
    // not count. That leaves 1 + 55 = 56, and id 56 then completes the set at 57 rather than 58.
    for (int id = 0; id < CAchievementsManager::ACHIEVEMENT_COUNT - 1; ++id)
        manager.ActivateAchievementById(id, context);
    EXPECT_EQ(56, manager.GetUnlockedCount());
    EXPECT_FALSE(manager.IsUnlocked(56));
    manager.ActivateAchievementById(56, context);
    EXPECT_EQ(57, manager.GetUnlockedCount());
}

TEST_F(AchievementsTest, CratesCountByTheirBitsAndUnknownIdsAreRefused) {
    manager.CheckConditionsAllCrates(1603, context);
    EXPECT_EQ(1, manager.GetCratesPickedUp());
    {
        manager.Save();
        const Bytes file = kvtest::readFile(kPath);
        ASSERT_EQ(size_t(CAchievementsManager::FILE_SIZE), file.size());
        // The three crate words hold a set bit for each crate still to be found. Crate 1603 is the
        // last of 92, so its bit is 91 = 2 * 32 + 27, and it is cleared in the third word, which
        // uses only 28 bits.
        EXPECT_EQ(-1, ReadS32(file, 259));
        EXPECT_EQ(-1, ReadS32(file, 263));
        EXPECT_EQ(int32_t(0x0FFFFFFF & ~(1u << 27)), ReadS32(file, 267)) << "bit 91 only";
    }
    {
        CGameLogCapture log;
        manager.CheckConditionsAllCrates(1604, context);
        manager.CheckConditionsAllCrates(100, context);
        EXPECT_TRUE(log.contains("no crate has the id 1604"));
    }
    EXPECT_EQ(1, manager.GetCratesPickedUp()) << "an unknown id is not the first crate";
    // Picking up 1603 again adds nothing, so 101 is only the second crate and 911 the third.
    manager.CheckConditionsAllCrates(1603, context);
    manager.CheckConditionsAllCrates(101, context);
    EXPECT_FALSE(manager.IsUnlocked(CAchievementsManager::ACH_THREE_CRATES));
    manager.CheckConditionsAllCrates(911, context);
    EXPECT_TRUE(manager.IsUnlocked(CAchievementsManager::ACH_THREE_CRATES));

    // Each pair is an id prefix and its number of crates, numbered from 1: {16, 3} gives 1601 to
    // 1603. The counts add up to 92, and the 89 crates before prefix 16 put 1603 at bit 89 + 2 =
    // 91. Crates already picked up are passed again here without raising the count.
    const int runs[][2] = {{1, 5},  {2, 3},  {3, 7},  {4, 5},  {5, 4},  {6, 4},   {7, 3},  {8, 4},
                           {9, 11}, {10, 4}, {11, 2}, {12, 4}, {13, 10}, {14, 7}, {15, 16}, {16, 3}};
    for (const auto& run : runs)
        for (int i = 1; i <= run[1]; ++i)
            manager.CheckConditionsAllCrates(run[0] * 100 + i, context);
    EXPECT_EQ(CAchievementsManager::CRATE_COUNT, manager.GetCratesPickedUp());
    EXPECT_TRUE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_CRATES));
}

TEST_F(AchievementsTest, EveryNeededResearchAndEveryMegaunit) {
    for (int r : {0, 3, 4, 5, 26})
        manager.CheckConditionsAllResearches(r, context);
    // A set bit is a research still needed. The zeros in this word are bits 0, 3, 4, 5 and 26, so
    // reporting those five has used up none of the needed ones.
    EXPECT_EQ(0xFBFFFFC6u, manager.GetResearchMask()[0]) << "those five are not needed";
    // Stopping at 62 leaves 63, the top bit of the second word, and 64, the lowest bit of the
    // third. Giving 64 before 63 shows that the unlock waits for all words to be empty, not for
    // the highest id.
    for (int r = 0; r < 63; ++r)
        manager.CheckConditionsAllResearches(r, context);
    EXPECT_FALSE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_RESEARCHES));
    manager.CheckConditionsAllResearches(64, context);
    manager.CheckConditionsAllResearches(63, context);
    EXPECT_TRUE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_RESEARCHES));

    manager.CheckConditionsMegaunits(0, context);
    manager.CheckConditionsMegaunits(0, context);
    manager.CheckConditionsMegaunits(2, context);
    // The bits are the megaunits still missing: from 7, units 0 and 2 clear bits 0 and 2 and leave
    // 2. The repeated 0 must not set its bit again.
    EXPECT_EQ(2, manager.GetMegaunitBits());
    EXPECT_FALSE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_MEGAUNITS));
    manager.CheckConditionsMegaunits(1, context);
    EXPECT_TRUE(manager.IsUnlocked(CAchievementsManager::ACH_ALL_MEGAUNITS));
}

TEST_F(AchievementsTest, EndOfGameChecks) {
    // Each case fills its facts in a lambda that is called on the spot, so fields it does not name
    // keep their defaults. The unlocked lists must be complete, since an extra unlock fails the
    // comparison too.
    const struct {
        const char* name;
        SEndGameFacts facts;
        std::vector<int> unlocked;
    } cases[] = {
        {"a quick skirmish win on the hardest level",
         [] {
             SEndGameFacts f;
             f.skirmish = true;
             f.victoryTime = 500000;
             f.localRace = 2 | 0x40;
             f.enemyRaces = {1};
             f.matchCounter = 4;
             f.difficulty = 3;
             return f;
         }(),
         {8, 18, 56}},
        {"a slow multiplayer win with every race beaten",
         [] {
             SEndGameFacts f;
             f.multiplayer = true;
             f.victoryTime = 600000;
             f.localRace = 1;
             f.enemyRaces = {1, 2, 3};
             return f;
         }(),
         {13, 14}},
        {"a lost campaign level with its mission achievement and campaign flags",
         [] {
             SEndGameFacts f;
             // Id 30 is handed over directly as the mission's own achievement. Ids 1 to 4 are
             // expected with only three campaign flags set, so do not read the flags as one bit
             // per id.
             f.missionAchievement = 30;
             f.campaignFlags = 0x1000 | 0x20000 | 0x100000;
             return f;
         }(),
         {1, 2, 3, 4, 30}},
        {"the restricted level with all its steps",
         [] {
             SEndGameFacts f;
             // The 0x1000 flag is set here as in the case before, yet only 25 is expected, because
             // the restricted level holds back the others.
             f.context.levelKind = SAchievementContext::RESTRICTED_LEVEL_KIND;
             f.campaignFlags = 0x1E | 0x1000;
             f.victoryTime = 1000;
             return f;
         }(),
         {25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case keeps unlocks and masks from one game out of the next.
        CAchievementsManager fresh;
        fresh.SetClock(FixedClock);
        fresh.CheckAchievementsEndGame(c.facts);
        EXPECT_EQ(c.unlocked, Unlocked(fresh));
        EXPECT_TRUE(fresh.IsEndChecked());
    }
}

// A skirmish win counts once per match, and every race played and beaten
// earns the every-race ones.
TEST_F(AchievementsTest, SkirmishWinsCountOncePerMatch) {
    SEndGameFacts won;
    won.skirmish = true;
    won.victoryTime = 900000;
    won.difficulty = 1;
    for (int match = 1; match <= 3; ++match) {
        won.matchCounter = match;
        won.localRace = match;
        won.enemyRaces = {match};
        manager.CheckAchievementsEndGame(won);
        // The same matchCounter comes in twice, so the second call must leave the win count alone;
        // three matches give 3, not 6.
        manager.CheckAchievementsEndGame(won);
    }
    EXPECT_EQ(3, manager.GetSkirmishWins());
    EXPECT_EQ((std::vector<int>{6, 8, 9, 10}), Unlocked(manager));
}

TEST_F(AchievementsTest, TheFileRoundTripsInItsLayout) {
    manager.ActivateAchievementById(5, context);
    manager.CheckConditionsMegaunits(1, context);
    manager.CheckConditionsAllResearches(40, context);
    manager.CheckConditionsAllCrates(502, context);
    SEndGameFacts won;
    won.multiplayer = true;
    won.victoryTime = 700000;
    won.localRace = 3;
    manager.CheckAchievementsEndGame(won);
    ASSERT_TRUE(manager.Save());

    const Bytes file = kvtest::readFile(kPath);
    ASSERT_EQ(size_t(271), file.size());
    // The version comes first, then one four-byte unlock time per achievement. The 57 times end at
    // 4 + 4 * 57 = 232, where the unlocked count follows: 2, for achievements 5 and 13.
    EXPECT_EQ(2, ReadS32(file, 0));
    EXPECT_EQ(1234567, ReadS32(file, 4 + 4 * 5));
    EXPECT_EQ(1234567, ReadS32(file, 4 + 4 * 13));
    EXPECT_EQ(2, ReadS32(file, 232));
    // Megaunit 1 clears bit 1 of the starting 7, leaving 5.
    EXPECT_EQ(5, file[236]);
    // Research 40 is bit 40 - 32 = 8 of the second research word. The third word, at 245, still
    // holds its single bit for research 64.
    EXPECT_EQ(int32_t(0xFFFFFFFF & ~(1u << 8)), ReadS32(file, 241));
    EXPECT_EQ(1, ReadS32(file, 245));
    EXPECT_EQ(0, ReadS32(file, 249));
    EXPECT_EQ(63, file[253]);
    // The multiplayer win was played as race 3, which clears bit 3 - 1 = 2, so 63 becomes 59. The
    // byte before it is untouched by this win.
    EXPECT_EQ(63 & ~4, file[254]);
    EXPECT_FALSE(kvtest::fileExists("data/achievments.dat.tmp"));

    CAchievementsManager loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ((std::vector<int>{5, 13}), Unlocked(loaded));
    EXPECT_EQ(1234567, loaded.GetEntry(13).unlockTime);
    EXPECT_EQ(2, loaded.GetUnlockedCount());
    EXPECT_EQ(5, loaded.GetMegaunitBits());
    EXPECT_EQ(1, loaded.GetMultiplayerWins());
    EXPECT_EQ(1, loaded.GetCratesPickedUp());
    EXPECT_TRUE(loaded.GetNewlyUnlocked().empty()) << "the display list is not stored";
    EXPECT_TRUE(loaded.Delete());
    EXPECT_FALSE(kvtest::fileExists(kPath));
}

TEST_F(AchievementsTest, ForeignOrDamagedFilesAreSetAsideAndChangeNothing) {
    manager.ActivateAchievementById(7, context);
    // The unlock above has already saved the file, so these bytes are a valid sample from which
    // the damaged ones are made.
    const Bytes good = kvtest::readFile(kPath);
    Bytes otherVersion = good;
    // The version is little-endian, so changing the first byte alone turns 2 into 1.
    otherVersion[0] = 1;
    const Bytes shortFile(good.begin(), good.begin() + 200);
    Bytes longFile = good;
    longFile.push_back(0);
    const struct {
        const char* name;
        Bytes file;
        bool backupBefore;
        const char* logged;
    } cases[] = {
        {"version 1", otherVersion, false, "ACHIEVMENT version mismatch!!!"},
        {"cut short", shortFile, false, "damaged, set aside"},
        {"too long", longFile, false, "damaged, set aside"},
        {"version 1 beside a good backup", otherVersion, true, "the backup kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backup left by the previous case would change the outcome of this one, so it goes
        // first.
        unlink(kBackup);
        if (c.backupBefore)
            kvtest::writeFile(kBackup, good);
        kvtest::writeFile(kPath, c.file);
        CAchievementsManager loaded;
        loaded.ActivateAchievementById(20, context);
        // Unlocking 20 has just saved a valid file over the bad one, so the bad one must be
        // written again before Load.
        kvtest::writeFile(kPath, c.file);
        CGameLogCapture log;
        EXPECT_FALSE(loaded.Load());
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(std::vector<int>{20}, Unlocked(loaded)) << "the fields are left as they were";
        // With no backup present, the rejected file becomes the backup and leaves its old path. An
        // existing backup is kept instead, and the rejected file stays where it was.
        EXPECT_EQ(c.backupBefore ? good : c.file, kvtest::readFile(kBackup));
        EXPECT_EQ(c.backupBefore, kvtest::fileExists(kPath));
    }
    // The last case leaves both files behind; without them, Load must fail and leave the count at
    // 0.
    unlink(kPath);
    unlink(kBackup);
    CAchievementsManager missing;
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(0, missing.GetUnlockedCount());
}

// The achievements' titles as the string files hold them: "STR_ACH_<id>"
// in slot 3, from index 3 on; achievement 2's name is a path.
class AchievementTextsTest : public AchievementsTest {
protected:
    void SetUp() override {
        AchievementsTest::SetUp();
        // Three filler strings take indexes 0 to 2, so that achievement 0 lands on index 3.
        kvtest::StringPackCompiler::Strings texts = {{"STR_A", ""}, {"STR_B", ""}, {"STR_C", ""}};
        for (int id = 0; id < CAchievementsManager::ACHIEVEMENT_COUNT; ++id)
            texts.push_back({id == 2 ? "STR_../up" : "STR_ACH_" + std::to_string(id),
                             "Name " + std::to_string(id) + "\nWhat " + std::to_string(id)});
        ASSERT_TRUE(kvtest::StringPackCompiler::compile(texts, files));
        CStrings* pack = strings.CreateStringPack(3);
        ASSERT_EQ(0, pack->LoadStringPack(open(files.texts, "a.bin"), open(files.offsets, "a.off")));
        ASSERT_EQ(0, pack->LoadStringMap(open(files.map, "a_map.bin")));
    }
    // GoogleTest runs this even when an assertion in SetUp fails, so the readers opened up to that
    // point are still dropped. Their bytes live in the files member, which is destroyed only
    // later.
    void TearDown() override {
        for (quarn::io::IReadFile* file : opened)
            file->drop();
    }
    quarn::io::IReadFile* open(const Bytes& bytes, const char* name) {
        opened.push_back(quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), name, false));
        return opened.back();
    }
    void winSkirmishes(int count) {
        SEndGameFacts won;
        won.skirmish = true;
        won.victoryTime = 900000;
        for (int i = 0; i < count; ++i) {
            // A repeated match number would not count as a new win. Taking it from the current
            // total gives a fresh one each time, also across calls: nine wins use 1 to 9 and the
            // next uses 10.
            won.matchCounter = manager.GetSkirmishWins() + 1;
            manager.CheckAchievementsEndGame(won);
        }
    }
    std::string full(int id) const {
        const char* text = manager.GetFullString(id, strings);
        // A std::string cannot be built from a null pointer, so an id without text gets a visible
        // marker to compare with.
        return text ? text : "(null)";
    }

    kvtest::StringPackCompiler::SFiles files;
    std::vector<quarn::io::IReadFile*> opened;
    StringManager strings;
};

TEST_F(AchievementTextsTest, TheCountedOnesShowTheirProgressUntilReached) {
    EXPECT_EQ("Name 11\nWhat 11", full(11)) << "nothing prepared: the title";
    manager.CheckConditionsAllCrates(1603, context);
    winSkirmishes(9);
    // The progress texts appear only after this call, from the counts reached by then: one crate
    // of 92 and nine skirmish wins. Ids 16 and 17 stay at 0, as skirmish wins do not feed them.
    manager.PrepareStrings(strings);
    const struct {
        int id;
        std::string text;
    } prepared[] = {
        {0, "Name 0\nWhat 0 (1/92)"},    {11, "Name 11\nWhat 11 (9/10)"}, {12, "Name 12\nWhat 12 (9/50)"},
        {16, "Name 16\nWhat 16 (0/10)"}, {17, "Name 17\nWhat 17 (0/50)"}, {8, "Name 8\nWhat 8"},
    };
    for (const auto& c : prepared)
        EXPECT_EQ(c.text, full(c.id)) << c.id;
    EXPECT_EQ("(null)", full(57));
    EXPECT_EQ("(null)", full(-1));
    // A count reached shows no progress any more.
    winSkirmishes(1);
    // Prepared again after the tenth win, 11 has reached 10 and goes back to its plain title,
    // while 12 moves on to 10/50.
    manager.PrepareStrings(strings);
    EXPECT_EQ("Name 11\nWhat 11", full(11));
    EXPECT_EQ("Name 12\nWhat 12 (10/50)", full(12));
    manager.UnloadStrings();
    EXPECT_EQ("Name 12\nWhat 12", full(12));
}

TEST_F(AchievementTextsTest, TheIconsSheetIsNamedByTheTitlesNameColouredOnceUnlocked) {
    winSkirmishes(1);
    ASSERT_TRUE(manager.IsUnlocked(CAchievementsManager::ACH_FIRST_SKIRMISH_WIN));
    // The sheet name is the string's name without its STR_ prefix, so STR_ACH_8 gives ACH_8, with
    // _grey added while the achievement is locked.
    EXPECT_EQ("ACH_8.bsprite", manager.GetIconSpriteName(8, strings));
    EXPECT_EQ("ACH_9_grey.bsprite", manager.GetIconSpriteName(9, strings));
    EXPECT_EQ("", manager.GetIconSpriteName(57, strings));
    CGameLogCapture log;
    // Without its prefix, this string's name is ../up, which would lead out of the sprite folder,
    // so an empty name is returned and the refusal logged.
    EXPECT_EQ("", manager.GetIconSpriteName(2, strings)) << "a name that is a path makes no file name";
    EXPECT_TRUE(log.contains("not a plain file name"));
    StringManager none;
    EXPECT_EQ("", manager.GetIconSpriteName(8, none)) << "no strings, no name";
}

} // namespace
