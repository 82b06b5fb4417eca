/*
 * Keeps the player's achievements: when each was unlocked, the masks and counters that lead to the
 * harder ones, and the player file that stores both. Init sets the start values and Load replaces
 * them when the file fits. Researches, crates and megaunits are reported during play, the facts of
 * a finished match at its end. Reports reach ActivateAchievementById, which filters them, and then
 * ActivateAchievement, which records and saves. The masks count down, so an achievement over a
 * whole set falls due when its bits are all clear.
 */
#include "Application/Data/CAchievementsManager.h"

#include "Application/Data/PlayerFileRecord.h"
#include "Application/Data/StringManager.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

CAchievementsManager* CAchievementsManager::Singleton = nullptr;

namespace {

// The spelling is part of the format: under a corrected name, Load would no longer find the files
// players already have.
const char* const kFileName = "achievments.dat";
const char* const kLabel = "achievements";

// The crates of the campaign, in the order of their bits: for each level
// the hundreds of its ids and how many it has (ids 101 to 105, 201 to 203, ...).
const struct {
    // The order and the counts fix the bit positions stored in the player file. Raising the first
    // count to 6 would move crate 201 from bit 5 to bit 6 and misread every later crate of an
    // existing file. The counts add up to 92, which the start mask below must match.
    int hundreds;
    int count;
} kCrateRuns[] = {{1, 5},  {2, 3},  {3, 7},   {4, 5},  {5, 4},   {6, 4},   {7, 3},   {8, 4},
                  {9, 11}, {10, 4}, {11, 2},  {12, 4}, {13, 10}, {14, 7},  {15, 16}, {16, 3}};

// The bit of the crate id, -1 for an id of no crate.
int CrateBit(int crateId) {
    // Sums the lengths of the runs already passed. Id 203 is not in 101 to 105, so bit becomes 5;
    // it is the third of the run from 201, which gives 5 + 2 = 7.
    int bit = 0;
    for (const auto& run : kCrateRuns) {
        const int first = run.hundreds * 100 + 1;
        if (crateId >= first && crateId < first + run.count)
            return bit + (crateId - first);
        bit += run.count;
    }
    return -1;
}

// Start values of the masks: a set bit is a step still to take.
const uint8_t kMegaunitsStart = 7;
// Researches 0, 3, 4, 5 and 26 are not needed for the all-research one.
const uint32_t kResearchMaskStart[2] = {0xFBFFFFC6u, 0xFFFFFFFFu};
// Six bits: the lower three for races the player has won with, the upper three for races beaten.
const uint8_t kRaceBitsStart = 63;
// 92 crates: the top four bits of the third word are never used.
const uint32_t kCrateMaskStart[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x0FFFFFFFu};
const int kResearchBits = 64;

// Campaign progress bits read by the end-of-game check.
const uint32_t kAllRestrictedStepsFlags = 0x1Eu;
// One flag per campaign, in the order of the ids that follow ACH_CAMPAIGN_1.
const uint32_t kCampaignFlags[3] = {0x1000u, 0x20000u, 0x100000u};
const int kRaceCount = 3;
const uint8_t kOwnRaceBits = 0x07;
const uint8_t kBeatenRaceBits = 0x38;
// A mark that race values may carry; it is masked off before a race is compared, so 0x42 counts as
// race 2.
const int kRaceMark = 0x40;
const int kQuickVictoryMs = 600000;
const int kSkirmishDifficultyAchievements[4] = {CAchievementsManager::ACH_SKIRMISH_EASY, 6, 7,
                                                CAchievementsManager::ACH_SKIRMISH_HARDEST};

int32_t WallClock() { return (int32_t)std::time(nullptr); }

// Clears a bit of a mask of words; whether it was set.
bool ClearBit(uint32_t* words, int bit) {
    // Bit 40 is bit 8 of word 1. Nothing is checked here, so the caller must keep the bit within
    // its mask.
    uint32_t& word = words[bit / 32];
    const uint32_t mask = 1u << (bit % 32);
    if (!(word & mask))
        return false;
    word &= ~mask;
    return true;
}

} // namespace

CAchievementsManager::CAchievementsManager() : m_clock(WallClock) {
    Init();
    Singleton = this;
}

CAchievementsManager::~CAchievementsManager() {
    // A manager constructed later has taken the pointer over; destroying the older one must not
    // clear it.
    if (Singleton == this)
        Singleton = nullptr;
}

// Resets the progress in memory only: the file, the clock and the prepared progress texts stay as
// they are.
void CAchievementsManager::Init() {
    m_newlyUnlocked.clear();
    m_endChecked = 0;
    // The titles must have consecutive string ids in achievement order.
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i)
        m_entries[i] = SEntry{0, FIRST_TITLE_TEXT + i};
    m_unlockedCount = 0;
    m_megaunitBits = kMegaunitsStart;
    std::copy(kResearchMaskStart, kResearchMaskStart + 2, m_researchMask);
    m_multiplayerWins = 0;
    m_skirmishWins = 0;
    m_lastCountedGame = 0;
    m_skirmishRaceBits = kRaceBitsStart;
    m_multiplayerRaceBits = kRaceBitsStart;
    std::copy(kCrateMaskStart, kCrateMaskStart + 3, m_crateMask);
}

// The order and width of these fields are the file format. Load reads the same sequence, so a
// change here needs the same change there, along with VERSION and FILE_SIZE.
bool CAchievementsManager::Save() const {
    CPlayerRecordWriter out;
    out.u32(VERSION);
    for (const SEntry& entry : m_entries)
        out.s32(entry.unlockTime);
    out.s32(m_unlockedCount);
    out.u8(m_megaunitBits);
    out.u32(m_researchMask[0]);
    out.u32(m_researchMask[1]);
    out.s32(m_multiplayerWins);
    out.s32(m_skirmishWins);
    out.u8(m_skirmishRaceBits);
    out.u8(m_multiplayerRaceBits);
    out.s32(m_lastCountedGame);
    for (uint32_t word : m_crateMask)
        out.u32(word);
    return WritePlayerFile(kFileName, out.bytes, kLabel);
}

// Members are assigned only after all checks have passed, so a false return leaves the current
// progress untouched.
bool CAchievementsManager::Load() {
    std::vector<unsigned char> data;
    if (!ReadPlayerFile(kFileName, data))
        return false;
    CPlayerRecordReader in(data);
    const uint32_t version = in.u32();
    // Tested before the size, so that a file of another version is reported as such whatever its
    // length. One too short to hold a version falls through to the size check.
    if (!in.failed() && version != VERSION) {
        CGameLog::log("ACHIEVMENT version mismatch!!!");
        CGameLog::log("DELETING ACHIEVMENT SAVE!!!");
        KeepPlayerFileAside(kFileName, kLabel);
        return false;
    }
    if (data.size() != FILE_SIZE) {
        CGameLog::error("achievements: file of %u bytes, not %d: damaged, set aside", (unsigned)data.size(),
                        (int)FILE_SIZE);
        KeepPlayerFileAside(kFileName, kLabel);
        return false;
    }
    // The size is right, so every read below succeeds.
    int32_t times[ACHIEVEMENT_COUNT];
    int unlocked = 0;
    for (int32_t& time : times) {
        time = in.s32();
        unlocked += time != 0;
    }
    const int32_t storedCount = in.s32();
    // The count follows from the times; a file whose count disagrees would
    // keep the all-achievements one from ever being reached.
    if (storedCount != unlocked)
        CGameLog::warning("achievements: %d unlocked in the file, %d counted", storedCount, unlocked);
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i)
        m_entries[i].unlockTime = times[i];
    m_unlockedCount = unlocked;
    // Drops bits outside the start value: no report would clear a stray one, and the mask could
    // then never reach zero.
    m_megaunitBits = uint8_t(in.u8() & kMegaunitsStart);
    m_researchMask[0] = in.u32();
    m_researchMask[1] = in.u32();
    m_multiplayerWins = in.s32();
    m_skirmishWins = in.s32();
    m_skirmishRaceBits = uint8_t(in.u8() & kRaceBitsStart);
    m_multiplayerRaceBits = uint8_t(in.u8() & kRaceBitsStart);
    m_lastCountedGame = in.s32();
    // A stray high bit would also make GetCratesPickedUp count one crate too few.
    for (int i = 0; i < 3; ++i)
        m_crateMask[i] = in.u32() & kCrateMaskStart[i];
    return true;
}

// Progress in memory survives, so the next Save writes the file again.
bool CAchievementsManager::Delete() { return DeletePlayerFile(kFileName); }

// The gate for every report. Callers may repeat a report freely, since an id already unlocked is
// ignored and keeps its first time.
void CAchievementsManager::ActivateAchievementById(int id, const SAchievementContext& context) {
    if (id < 0 || id >= ACHIEVEMENT_COUNT)
        return;
    if (context.levelKind == SAchievementContext::RESTRICTED_LEVEL_KIND && id != ACH_RESTRICTED_LEVEL)
        return;
    if (context.replayPlayingBack || IsUnlocked(id))
        return;
    ActivateAchievement(id);
}

// Expects a valid id that is still locked, because the count goes up unconditionally. The call for
// the last achievement skips the gate, and it cannot recurse further, as the count has then passed
// the value tested.
void CAchievementsManager::ActivateAchievement(int id) {
    m_newlyUnlocked.push_back(id);
    // 0 means locked: a clock at the epoch still unlocks.
    m_entries[id].unlockTime = std::max<int32_t>(m_clock(), 1);
    ++m_unlockedCount;
    Save();
    // Every other one unlocked earns the last; only while it is locked, so
    // that the count never passes the number of achievements.
    if (m_unlockedCount == ACHIEVEMENT_COUNT - 1 && !IsUnlocked(ACH_ALL_ACHIEVEMENTS))
        ActivateAchievement(ACH_ALL_ACHIEVEMENTS);
}

void CAchievementsManager::CheckConditionsAllResearches(int research, const SAchievementContext& context) {
    if (research < 0 || research >= kResearchBits)
        return;
    // A repeated research, or one absent from the start mask, finds its bit clear and costs no
    // file write.
    if (!ClearBit(m_researchMask, research))
        return;
    if (m_researchMask[0] | m_researchMask[1])
        Save();
    else
        ActivateAchievementById(ACH_ALL_RESEARCHES, context);
}

// Takes a snapshot of the counters, so it must run again after progress for the texts to follow.
void CAchievementsManager::PrepareStrings(const StringManager& strings) {
    m_progressTexts.assign(ACHIEVEMENT_COUNT, std::string());
    const auto progress = [&](int id, int done, int total) {
        // The text stays empty once the goal is reached, and GetFullString then gives the plain
        // title. With 10 skirmish wins the first goal has no counts while the second shows "
        // (10/50)".
        if (done >= total)
            return;
        char counts[32];
        std::snprintf(counts, sizeof(counts), " (%d/%d)", done, total);
        m_progressTexts[size_t(id)] = std::string(strings.GetString(m_entries[id].titleText)) + counts;
    };
    progress(ACH_ALL_CRATES, GetCratesPickedUp(), CRATE_COUNT);
    progress(ACH_TEN_SKIRMISH_WINS, m_skirmishWins, 10);
    progress(ACH_FIFTY_SKIRMISH_WINS, m_skirmishWins, 50);
    progress(ACH_TEN_MULTIPLAYER_WINS, m_multiplayerWins, 10);
    progress(ACH_FIFTY_MULTIPLAYER_WINS, m_multiplayerWins, 50);
}

void CAchievementsManager::UnloadStrings() { m_progressTexts.clear(); }

// A progress text belongs to this object: the pointer is good only until the next PrepareStrings
// or UnloadStrings.
const char* CAchievementsManager::GetFullString(int id, const StringManager& strings) const {
    if (id < 0 || id >= ACHIEVEMENT_COUNT)
        return nullptr;
    if (size_t(id) < m_progressTexts.size() && !m_progressTexts[size_t(id)].empty())
        return m_progressTexts[size_t(id)].c_str();
    return strings.GetString(m_entries[id].titleText);
}

// Drops the first four characters of the title's string name and adds a suffix for the current
// lock state, so the result changes on unlocking. An unknown id or a name of four characters or
// fewer gives an empty string.
std::string CAchievementsManager::GetIconSpriteName(int id, const StringManager& strings) const {
    const char* name = id >= 0 && id < ACHIEVEMENT_COUNT ? strings.GetStringNameFromId(m_entries[id].titleText) : nullptr;
    if (!name || std::strlen(name) <= 4)
        return std::string();
    // The name becomes a file name: only a plain one, never a path.
    const std::string base(name + 4);
    for (char c : base)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
            CGameLog::error("achievement %d: the icon name '%s' is not a plain file name", id, base.c_str());
            return std::string();
        }
    return base + (IsUnlocked(id) ? ".bsprite" : "_grey.bsprite");
}

// Relies on the unused top bits being clear: the start value has 32 + 32 + 28 = 92 bits set, hence
// 0 picked up.
int CAchievementsManager::GetCratesPickedUp() const {
    int left = 0;
    for (int i = 0; i < 3; ++i)
        left += __builtin_popcount(m_crateMask[i]);
    return CRATE_COUNT - left;
}

void CAchievementsManager::CheckConditionsAllCrates(int crateId, const SAchievementContext& context) {
    // A script's typo would otherwise count as the first crate.
    const int bit = CrateBit(crateId);
    if (bit < 0) {
        CGameLog::error("achievements: no crate has the id %d", crateId);
        return;
    }
    if (!ClearBit(m_crateMask, bit))
        return;
    if ((m_crateMask[0] | m_crateMask[1] | m_crateMask[2]) == 0) {
        ActivateAchievementById(ACH_ALL_CRATES, context);
        return;
    }
    // True from the third crate on; for later crates the gate refuses the repeat, so the Save
    // below is what stores them.
    if (GetCratesPickedUp() > 2)
        ActivateAchievementById(ACH_THREE_CRATES, context);
    Save();
}

void CAchievementsManager::CheckConditionsMegaunits(int megaunit, const SAchievementContext& context) {
    if (megaunit < 0 || megaunit >= MEGAUNIT_COUNT)
        return;
    const uint8_t bit = uint8_t(1u << megaunit);
    if (!(m_megaunitBits & bit))
        return;
    // From the start value 7, megaunit 1 leaves 5.
    m_megaunitBits = uint8_t(m_megaunitBits & ~bit);
    if (m_megaunitBits)
        Save();
    else
        ActivateAchievementById(ACH_ALL_MEGAUNITS, context);
}

// Own race r clears bit r - 1, a beaten race r clears bit r + 2. Winning as race 2 against races 1
// and 3 takes 63 to 21, leaving two own races and one beaten race to go. Values outside 1 to 3 are
// ignored. It does not save; the end-of-game check does so.
void CAchievementsManager::UpdateRaceBits(uint8_t& bits, const SEndGameFacts& facts, int everyRace,
                                          int beatEveryRace) {
    const int own = facts.localRace & ~kRaceMark;
    if (own >= 1 && own <= kRaceCount)
        bits = uint8_t(bits & ~(1u << (own - 1)));
    for (int race : facts.enemyRaces) {
        race &= ~kRaceMark;
        if (race >= 1 && race <= kRaceCount)
            bits = uint8_t(bits & ~(1u << (race + 2)));
    }
    if (!(bits & kOwnRaceBits))
        ActivateAchievementById(everyRace, facts.context);
    if (!(bits & kBeatenRaceBits))
        ActivateAchievementById(beatEveryRace, facts.context);
}

void CAchievementsManager::CheckAchievementsEndGame(const SEndGameFacts& facts) {
    const SAchievementContext& context = facts.context;
    // Needed apart from the time itself, since -1 would also pass the quick-victory comparison.
    const bool victorious = facts.victoryTime != -1;
    // Afterwards the list holds just what this call unlocked.
    m_newlyUnlocked.clear();
    m_endChecked = 1;
    if (facts.missionAchievement >= 0)
        ActivateAchievementById(facts.missionAchievement, context);

    const bool skirmishWon = !facts.multiplayer && facts.skirmish && victorious;
    if (facts.multiplayer) {
        if (victorious) {
            ++m_multiplayerWins;
            UpdateRaceBits(m_multiplayerRaceBits, facts, ACH_MULTIPLAYER_EVERY_RACE, ACH_MULTIPLAYER_BEAT_EVERY_RACE);
        }
    } else {
        // All four bits, 1 to 4, must be set; a plain non-zero test would accept any single one.
        if (context.levelKind == SAchievementContext::RESTRICTED_LEVEL_KIND &&
            (facts.campaignFlags & kAllRestrictedStepsFlags) == kAllRestrictedStepsFlags)
            ActivateAchievementById(ACH_RESTRICTED_LEVEL, context);
        for (int i = 0; i < 3; ++i)
            if (facts.campaignFlags & kCampaignFlags[i])
                ActivateAchievementById(ACH_CAMPAIGN_1 + i, context);
        // Asks for the unlocks, not this match's flags, so campaigns finished in different matches
        // add up.
        if (IsUnlocked(ACH_CAMPAIGN_1) && IsUnlocked(ACH_CAMPAIGN_2) && IsUnlocked(ACH_CAMPAIGN_3))
            ActivateAchievementById(ACH_ALL_CAMPAIGNS, context);
        if (skirmishWon) {
            // The last counted match is saved too, so reporting the same match again adds no
            // second win, even after a restart. The race bits are updated regardless, as clearing
            // a clear bit changes nothing.
            if (facts.matchCounter > m_lastCountedGame) {
                m_lastCountedGame = facts.matchCounter;
                ++m_skirmishWins;
            }
            UpdateRaceBits(m_skirmishRaceBits, facts, ACH_SKIRMISH_EVERY_RACE, ACH_SKIRMISH_BEAT_EVERY_RACE);
        }
    }
    // Holds for every mode; a victory at exactly 600000 is too late.
    if (victorious && facts.victoryTime < kQuickVictoryMs)
        ActivateAchievementById(ACH_QUICK_VICTORY, context);

    // Built after the counters have moved. Equality is enough because a call adds at most one win,
    // and a counter resting at 10 is stopped by the gate on later calls.
    const struct {
        bool reached;
        int achievement;
    } milestones[] = {
        {m_multiplayerWins == 10, ACH_TEN_MULTIPLAYER_WINS}, {m_multiplayerWins == 50, ACH_FIFTY_MULTIPLAYER_WINS},
        {m_multiplayerWins == 1, ACH_FIRST_MULTIPLAYER_WIN}, {m_skirmishWins == 1, ACH_FIRST_SKIRMISH_WIN},
        {m_skirmishWins == 10, ACH_TEN_SKIRMISH_WINS},       {m_skirmishWins == 50, ACH_FIFTY_SKIRMISH_WINS},
    };
    for (const auto& milestone : milestones)
        if (milestone.reached)
            ActivateAchievementById(milestone.achievement, context);
    // The range check protects the four-entry table. Only the difficulty played is rewarded, not
    // the easier ones below it.
    if (skirmishWon && facts.difficulty >= 0 && facts.difficulty < 4)
        ActivateAchievementById(kSkirmishDifficultyAchievements[facts.difficulty], context);
    // Wins and race bits may have changed without unlocking anything, and no other step here would
    // store them.
    Save();
}
