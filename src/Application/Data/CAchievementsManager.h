#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StringManager;

// Where an unlock is asked for: only achievement 25 can be earned in a
// level of kind 6, and none while a replay plays back.
struct SAchievementContext {
    enum { RESTRICTED_LEVEL_KIND = 6 };
    int levelKind = 0;
    bool replayPlayingBack = false;
};

// What the end-of-game check reads of the finished match, gathered by the
// level from the match and the settings.
struct SEndGameFacts {
    SAchievementContext context;
    bool multiplayer = false;
    // Game mode 1 (a skirmish).
    bool skirmish = false;
    // The local player's victory time (ms), -1 when it has not won.
    int victoryTime = -1;
    // The mission achievement the local player armed and earned, -1 none.
    int missionAchievement = -1;
    // The local player's race number (mark 0x40 cleared) and the races of
    // every player that counts it as an enemy.
    int localRace = 0;
    std::vector<int> enemyRaces;
    // The settings' campaign progress word.
    uint32_t campaignFlags = 0;
    // The match counter of this match and its computer difficulty (0 to 3).
    int matchCounter = 0;
    int difficulty = 0;
};

// The player's 57 achievements, kept from one run to the next in
// "achievments.dat": which are unlocked and when (C time in seconds), and
// the progress that the multi-step ones need. Gameplay reports events; the
// end-of-level screens run the end-of-game check.
//
// The file is little-endian without padding, 271 bytes, version 2. It is
// written whole to a temporary and renamed over the old one after every
// change. A file of another version, or one of the wrong size, is refused:
// it is moved to "achievments.dat.bak" (unless a backup exists) and every
// achievement stays as it was.
class CAchievementsManager {
public:
    enum { ACHIEVEMENT_COUNT = 57, CRATE_COUNT = 92, VERSION = 2, FILE_SIZE = 271, FIRST_TITLE_TEXT = 3075 };
    // Achievements the manager's own rules unlock.
    enum {
        ACH_ALL_CRATES = 0,
        ACH_CAMPAIGN_1 = 1,
        ACH_CAMPAIGN_2 = 2,
        ACH_CAMPAIGN_3 = 3,
        ACH_ALL_CAMPAIGNS = 4,
        ACH_SKIRMISH_EASY = 5,
        ACH_FIRST_SKIRMISH_WIN = 8,
        ACH_SKIRMISH_EVERY_RACE = 9,
        ACH_SKIRMISH_BEAT_EVERY_RACE = 10,
        ACH_TEN_SKIRMISH_WINS = 11,
        ACH_FIFTY_SKIRMISH_WINS = 12,
        ACH_FIRST_MULTIPLAYER_WIN = 13,
        ACH_MULTIPLAYER_BEAT_EVERY_RACE = 14,
        ACH_MULTIPLAYER_EVERY_RACE = 15,
        ACH_TEN_MULTIPLAYER_WINS = 16,
        ACH_FIFTY_MULTIPLAYER_WINS = 17,
        ACH_QUICK_VICTORY = 18,
        ACH_ALL_RESEARCHES = 22,
        ACH_ALL_MEGAUNITS = 23,
        ACH_ALL_ACHIEVEMENTS = 24,
        ACH_RESTRICTED_LEVEL = 25,
        ACH_THREE_CRATES = 42,
        ACH_SKIRMISH_HARDEST = 56
    };
    // The mega-units, by their bit: "Earthshaker", "Battlemite", "Eschaton_unit".
    enum { MEGAUNIT_COUNT = 3 };

    struct SEntry {
        // 0 while locked, else the C time of the unlock.
        int32_t unlockTime;
        int32_t titleText;
    };

    static CAchievementsManager* Singleton;

    // Every field at its start value; becomes the Singleton.
    CAchievementsManager();
    ~CAchievementsManager();
    CAchievementsManager(const CAchievementsManager&) = delete;
    CAchievementsManager& operator=(const CAchievementsManager&) = delete;

    // Start values: everything locked, no progress.
    void Init();
    // False when the file cannot be written (the old one is kept).
    bool Save() const;
    // False, every field unchanged, when the file is missing, of another
    // version or damaged (the two last are moved aside).
    bool Load();
    // True when a file was deleted.
    bool Delete();

    // The only way gameplay unlocks one: nothing for an id outside 0 to 56,
    // one already unlocked, or one the context bars.
    void ActivateAchievementById(int id, const SAchievementContext& context);
    // The local player completed the research (index 0 to 63).
    void CheckConditionsAllResearches(int research, const SAchievementContext& context);
    // A crate picked up, by its crate id; an id of no crate is refused.
    void CheckConditionsAllCrates(int crateId, const SAchievementContext& context);
    // The local player trained a mega-unit (its bit, 0 to 2).
    void CheckConditionsMegaunits(int megaunit, const SAchievementContext& context);
    // Run when the end-of-level or statistics screen is created.
    void CheckAchievementsEndGame(const SEndGameFacts& facts);

    bool IsUnlocked(int id) const { return id >= 0 && id < ACHIEVEMENT_COUNT && m_entries[id].unlockTime != 0; }
    const SEntry& GetEntry(int id) const { return m_entries[id]; }
    int GetUnlockedCount() const { return m_unlockedCount; }
    const std::vector<int>& GetNewlyUnlocked() const { return m_newlyUnlocked; }
    bool IsEndChecked() const { return m_endChecked != 0; }
    // Drops the list shown after a level and the end-checked flag (a new level starts).
    void ClearLevelProgress() {
        m_newlyUnlocked.clear();
        m_endChecked = 0;
    }
    int GetCratesPickedUp() const;
    int GetSkirmishWins() const { return m_skirmishWins; }
    int GetMultiplayerWins() const { return m_multiplayerWins; }
    uint8_t GetMegaunitBits() const { return m_megaunitBits; }
    const uint32_t* GetResearchMask() const { return m_researchMask; }

    // --- What the achievements screen shows.
    // The progress of the counted achievements as texts: the crates (until
    // all 92 are found), the 10 and 50 skirmish wins and the 10 and 50
    // multiplayer wins (until reached), each its title with " (n/total)".
    void PrepareStrings(const StringManager& strings);
    void UnloadStrings();
    // Name, a line break and description, with the progress once prepared;
    // null for an id outside 0 to 56.
    const char* GetFullString(int id, const StringManager& strings) const;
    // The icon's sheet: the name of the title's text without its first four
    // characters ("STR_"), then ".bsprite" while unlocked, "_grey.bsprite"
    // while locked; empty for an id outside 0 to 56 or a title without a
    // name that long.
    std::string GetIconSpriteName(int id, const StringManager& strings) const;

    // The clock of the unlock times (C time by default); for tests.
    void SetClock(int32_t (*now)()) { m_clock = now; }

private:
    // Unconditional: unlocks, records it for display and saves.
    void ActivateAchievement(int id);
    // Clears the player's race bit and those of the races it beat; the
    // every-race and beat-every-race achievements when all are clear.
    void UpdateRaceBits(uint8_t& bits, const SEndGameFacts& facts, int everyRace, int beatEveryRace);

    std::vector<int> m_newlyUnlocked;
    uint8_t m_endChecked;
    SEntry m_entries[ACHIEVEMENT_COUNT];
    int32_t m_unlockedCount;
    uint8_t m_megaunitBits;
    uint32_t m_researchMask[2];
    int32_t m_multiplayerWins;
    int32_t m_skirmishWins;
    int32_t m_lastCountedGame;
    uint8_t m_skirmishRaceBits;
    uint8_t m_multiplayerRaceBits;
    uint32_t m_crateMask[3];
    int32_t (*m_clock)();
    // The prepared progress texts by id; empty where none.
    std::vector<std::string> m_progressTexts;
};
