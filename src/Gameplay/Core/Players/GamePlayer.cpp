/*
 * Keeps one match participant's state and applies the rules that change it: resources, alliances,
 * research, statistics and the save format. Update drives each tick: it pays out from buildings
 * when a timer runs below zero, then recounts supply from the units the player holds. Research
 * runs from StartResearch through CompleteResearch, which raises the level, unlocks a command and
 * sets the upgrade values. InitTechTree must have sized the research states and command bits
 * before research can start or a save can be read, because the stream operators take both lengths
 * from the player and not from the file.
 */
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Match/CAlertHistory.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"

#include "Application/Data/RTSStream.h"

#include "quarn/core/quarnMath.h"

#include <algorithm>

namespace {

// Researches 2 and 63 are one research offered in two places.
const int kTwinResearchA = 2;
const int kTwinResearchB = 63;

// Returns -1 for a research without a twin; callers either test for it or pass it to
// IsResearchInProgress, which answers false for a negative index.
int TwinOf(int research) {
    if (research == kTwinResearchA)
        return kTwinResearchB;
    if (research == kTwinResearchB)
        return kTwinResearchA;
    return -1;
}

// Achievements the player's statistics earn.
enum {
    ACH_GATHER_MINERALS = 48,
    ACH_GATHER_ENERGY = 49,
    ACH_FIELD_DEPLETED = 50,
    ACH_FIRST_KILL = 43,
    ACH_TEN_KILLS = 44,
    ACH_FIFTY_ONE_KILLS = 21,
    ACH_FIRST_LOSS = 45,
    ACH_TEN_LOSSES = 46,
    ACH_FIFTY_ONE_LOSSES = 20,
    ACH_TRAINED_ELEVEN = 51,
    ACH_SIX_BUILDINGS = 52,
    ACH_THREE_REFINERIES = 19,
    // Mission achievements the statistics reset.
    ACH_MISSION_NO_KILLS = 40,
    ACH_MISSION_FEW_LOSSES = 29,
    // Mission achievements that need more than one step.
    ACH_MISSION_EIGHT_STEPS = 39,
    ACH_MISSION_TWO_STEPS = 26
};

const int kGatherAchievementAmount = 1000;
// The sixth loss is the one that zeroes the mission counter, since AddUnitLost tests for more than
// this number after counting the loss.
const int kFewLossesAllowed = 5;
const int kTrainedForAchievement = 11;
const int kBuildingsForAchievement = 6;
const int kRefineriesForAchievement = 3;

// The local player's alerts: attack alerts at most every 20 s per kind;
// a source with room for more gatherers at most every 90 s, after the
// first minute.
const int kAttackAlertSpacingMs = 20000;
const int kCapacityAlertSpacingMs = 90000;
const int kCapacityAlertNotBeforeMs = 60000;

// Whether an alert of the type may be raised again: none yet, or the last
// one is more than spacing ms old.
bool AlertDue(const Game& game, int type, int spacing) {
    // The spacing must be exceeded, not just reached: with 20000 ms, an alert raised at 5000 is
    // due again at 25001, not at 25000.
    const Game::AlertEvent last = game.GetMostRecentEventOfType(type);
    return last.type == ALERT_NONE || game.m_time - last.time > spacing;
}

// A game without a host in m_level raises nothing; the tests that decide whether an alert is
// wanted are left to the callers.
void RaiseAlert(const Game& game, int type, const Entity& entity) {
    if (game.m_level)
        game.m_level->AddAlert(type, entity.m_id, game.m_time, entity.m_position);
}

// Supply caps of the supply researches: the first level, then every later one.
const int kSupplyCapFirstLevel = 34;
const int kSupplyCapLaterLevels = 40;

// In 64 bits, so that a huge amount cannot wrap before the clamp.
int AddClamped(int total, int amount) {
    // With MAX_RESOURCE at 99999, 99990 plus 50 gives 99999, and 30 plus -50 gives 0.
    return (int)std::min<long long>(std::max<long long>((long long)total + amount, 0), GamePlayer::MAX_RESOURCE);
}

// The in-progress test on a raw state byte.
bool InProgress(quarn::u8 state) {
    // A state of 5 is two completed levels (5 >> 1) with the third running (bit 0). The range test
    // comes first because 255 also has bit 0 set but is one of the reserved values.
    return state < GamePlayer::RESEARCH_STATE_RESERVED && (state & GamePlayer::RESEARCH_IN_PROGRESS);
}

// Minerals and energy are summed into one figure, and a level without a cost record counts as
// free.
int BuildCost(const BuildStatsProps* cost) { return cost ? cost->minerals + cost->energy : 0; }

// An index outside the table reads as a count of zero, so before InitCounters has run no positive
// limit is reached and a required unit counts as missing.
int CountAt(const std::vector<quarn::s16>& table, int index) {
    return index >= 0 && (size_t)index < table.size() ? table[(size_t)index] : 0;
}

} // namespace

const quarn::u32 GamePlayer::player_colors[player_colors_num] = {
    0xFF0074CD, 0xFFE60C0C, 0xFF00B448, 0xFFF8A100, 0xFFE300F8, 0xFF640000, 0xFFFFFFFF, 0xFF8A686A,
};

// Both timers start at a full period, so the first payout comes only after that time has run out.
// The two outcome times start at -1, which keeps them apart from an outcome stamped at match time
// 0. The group is owned here and freed by the destructor, which is why the class forbids copying.
GamePlayer::GamePlayer(int playerId, int playerRace, int playerColour)
    : group(new EntityList(-1)),
      team(0),
      id(playerId),
      colour(playerColour),
      race(playerRace),
      minerals(200),
      energy(0),
      supplyUsed(0),
      supplyCap(24),
      serial(0),
      reservedFlag(0),
      quit(0),
      stats(),
      spent(0),
      researchSpent(0),
      attackFlags(),
      defeatTime(-1),
      victoryTime(-1),
      unitsTrained(0),
      buildingsCompleted(0),
      refineriesCompleted(0),
      unitsLost(0),
      unitsKilled(0),
      possibleAchievement(-1),
      achievementCounter(0),
      upgradeLevels(),
      upgradeFlags(),
      energyTimer(800),
      mineralTimer(1000),
      energyPeriod(800),
      mineralPeriod(1000),
      pathPlans(0),
      pathReplans(0),
      pathReroutes(0) {}

GamePlayer::~GamePlayer() {
    delete group;
}

void GamePlayer::InitCounters(int templateCount) {
    // A second call must not wipe counts already made, so only empty tables are sized.
    if (!counted.empty() || templateCount <= 0)
        return;
    counted.assign((size_t)templateCount, 0);
    finished.assign((size_t)templateCount, 0);
}

void GamePlayer::InitTechTree(int researchCount, int commandBitCount) {
    // The research table alone decides whether this has run: a call with no researches leaves it
    // empty, and a later call then sizes both tables afresh.
    if (!research.empty())
        return;
    research.assign((size_t)std::max(researchCount, 0), 0);
    commandBits.assign((size_t)std::max(commandBitCount, 0), false);
}

void GamePlayer::AddRelation(Game& game, int playerId, RELATION kind) {
    // Removing a relation touches only this player's list; the team number and serial stay as an
    // earlier alliance left them.
    if (kind == RELATION_NONE) {
        DeleteRelation(playerId);
        return;
    }
    // The entry is added to this player only and without a search for an earlier one, so the same
    // player may be listed twice. The other side needs its own call to hold the relation in
    // return.
    relations.push_back(PlayerRelation{playerId, kind});
    if (kind != RELATION_ALLIANCE)
        return;
    if (playerId == game.m_mainPlayerId) {
        if (GamePlayer* local = game.GetPlayerById(playerId, true))
            serial = local->serial;
    }
    MergeTeamWith(game, playerId);
}

// Both teams become the smaller number; the teams above the larger one
// close the gap, so team numbers stay 1..count.
void GamePlayer::MergeTeamWith(Game& game, int playerId) {
    GamePlayer* other = game.GetPlayerById(playerId, true);
    // When both sides ally with each other, the second call finds the teams already equal and
    // stops here; otherwise the team counter would drop twice for one merge.
    if (!other || other->team == team)
        return;
    // Both numbers are taken before the loop, because the loop rewrites the team of this player
    // and of the other one as it goes.
    const int low = std::min(team, other->team);
    const int high = std::max(team, other->team);
    // With teams 1, 2, 3 and 4, merging 1 and 3 gives 1, 2, 1 and 3: team 3 joins 1, team 2 lies
    // below the gap and stays, and team 4 moves down to 3.
    for (GamePlayer* player : game.m_players) {
        if (player->team == low || player->team == high)
            player->team = low;
        else if (player->team > high)
            --player->team;
    }
    --game.m_teamCounter;
}

void GamePlayer::DeleteRelation(int playerId) {
    relations.erase(std::remove_if(relations.begin(), relations.end(),
                                   [playerId](const PlayerRelation& r) { return r.playerId == playerId; }),
                    relations.end());
}

bool GamePlayer::IsPlayerEnemy(int playerId) const {
    if (playerId == id)
        return false;
    // The kind is not looked at, so an entry of kind RELATION_NONE, which AddRelation never stores
    // but a saved stream may hold, makes a player neither enemy nor ally.
    for (const PlayerRelation& r : relations)
        if (r.playerId == playerId)
            return false;
    return true;
}

bool GamePlayer::IsPlayerAllied(int playerId) const {
    if (playerId == id)
        return true;
    for (const PlayerRelation& r : relations)
        if (r.playerId == playerId && r.kind == RELATION_ALLIANCE)
            return true;
    return false;
}

bool GamePlayer::IsCommandEnabled(const SCommandTemplate& command) const {
    if (command.enabledIndex < 0)
        return true;
    // A bit beyond those the tech tree sized is one no research has set.
    return (size_t)command.enabledIndex < commandBits.size() && commandBits[(size_t)command.enabledIndex];
}

void GamePlayer::SetResourcesValue(int mineralValue, int energyValue, int supplyUsedValue, int supplyCapValue) {
    minerals = mineralValue;
    energy = energyValue;
    supplyUsed = supplyUsedValue;
    supplyCap = supplyCapValue;
}

void GamePlayer::AddResources(int mineralAmount, int energyAmount) {
    minerals = AddClamped(minerals, mineralAmount);
    energy = AddClamped(energy, energyAmount);
}

bool GamePlayer::CheckResources(int mineralCost, int energyCost, int supply) const {
    if (minerals < mineralCost || energy < energyCost)
        return false;
    // Reaching the cap exactly is allowed: with 22 of 24 in use, a supply of 2 fits and 3 does
    // not. A cost of zero or less passes even when usage is already above the cap, and the sum is
    // made in 64 bits so that it cannot wrap.
    return supply <= 0 || (long long)supplyUsed + supply <= supplyCap;
}

bool GamePlayer::CheckResources(const BuildStatsProps& cost) const {
    return CheckResources(cost.minerals, cost.energy, cost.supply);
}

bool GamePlayer::SubstractFromResources(int mineralCost, int energyCost, int supply) {
    // Everything is checked before anything is taken, so a refused purchase leaves all three
    // values untouched.
    if (!CheckResources(mineralCost, energyCost, supply))
        return false;
    minerals -= mineralCost;
    energy -= energyCost;
    // This holds until the next Update, which replaces supplyUsed with the sum over the units
    // list.
    supplyUsed += supply;
    return true;
}

// Only the periods change. A timer already running keeps its remaining time, and the new period is
// first added when that timer next runs out.
void GamePlayer::SetPlayerIncome(int mineralPeriodMs, int energyPeriodMs) {
    if (mineralPeriodMs != -1)
        mineralPeriod = mineralPeriodMs;
    if (energyPeriodMs != -1)
        energyPeriod = energyPeriodMs;
}

void GamePlayer::CountUnit(int templateIndex) {
    if (templateIndex >= 0 && (size_t)templateIndex < counted.size())
        ++counted[(size_t)templateIndex];
}

// The tests run in a fixed order and the first failure is returned, so a template that is both at
// its limit and lacking a required unit reports the limit.
BoolWithReason GamePlayer::CanBuildUnit(const Game& game, int templateIndex) const {
    const CGameDatabase* database = game.GetDatabase();
    const UnitProps* unit = database ? database->FindTemplate(templateIndex) : nullptr;
    // A template the database does not have can never be made.
    if (!unit)
        return BoolWithReason{BoolWithReason::E_LIMIT, -1};

    // The two Eschaton indices are looked up only when the flag is set; without it the special
    // cases below are skipped and each template is judged by its own counters.
    const bool names = CGameDatabase::Unit.flag;
    const int eschaton = names ? CGameDatabase::Unit[UNIT_ESCHATON_BUILD] : -1;
    const int eschatonNoTop = names ? CGameDatabase::Unit[UNIT_ESCHATON_BUILDING_NO_TOP] : -1;

    // Both Eschaton stages count against one limit.
    int count = CountAt(counted, templateIndex);
    // With a limit of 1, a single entity counted under either stage blocks another of both stages.
    if (names && (templateIndex == eschaton || templateIndex == eschatonNoTop))
        count = CountAt(counted, eschaton) + CountAt(counted, eschatonNoTop);
    // A negative limit forbids the template outright, zero means no limit, and a positive one is
    // reached when the count equals it.
    if (unit->limit < 0 || (unit->limit > 0 && count >= unit->limit))
        return BoolWithReason{BoolWithReason::E_LIMIT, unit->limit};

    const CTechTables& tech = database->Tech();
    for (quarn::s16 required : tech.GetTechTree(templateIndex, CTechTables::TT_UNITS)) {
        // Zero entries in the requirement row name no unit and are passed over.
        if (required == 0)
            continue;
        // A requirement for the Eschaton is met by either finished stage, in line with the shared
        // limit above.
        const bool met = names && required == eschaton
                             ? CountAt(finished, eschaton) != 0 || CountAt(finished, eschatonNoTop) != 0
                             : CountAt(finished, required) != 0;
        if (!met)
            return BoolWithReason{BoolWithReason::E_MISSING_UNIT, required};
    }
    for (quarn::s16 required : tech.GetTechTree(templateIndex, CTechTables::TT_RESEARCHES)) {
        if (required != 0 && GetResearchLevel(required) < 1)
            return BoolWithReason{BoolWithReason::E_MISSING_RESEARCH, required};
    }
    return BoolWithReason{BoolWithReason::E_OK, 0};
}

int GamePlayer::GetResearchLevel(int researchIndex) const {
    // Index -1 and indices beyond the table report level 0, so callers need no range check of
    // their own.
    if (researchIndex < 0 || (size_t)researchIndex >= research.size())
        return 0;
    return research[(size_t)researchIndex] >> 1;
}

bool GamePlayer::IsResearchInProgress(int researchIndex) const {
    return researchIndex >= 0 && (size_t)researchIndex < research.size() && InProgress(research[(size_t)researchIndex]);
}

BoolWithReason GamePlayer::CanResearchItem(const Game& game, int researchIndex) const {
    const ResearchProps* props = game.GetDatabase() ? game.GetDatabase()->Tech().GetResearch(researchIndex) : nullptr;
    // A research beyond the player's table or the database can never start.
    if (!props || researchIndex < 0 || (size_t)researchIndex >= research.size())
        return BoolWithReason{BoolWithReason::E_LIMIT, -1};
    // A running research is reported before the level and limit tests, so the caller learns that
    // it is under way and not that it is unavailable.
    if (IsResearchInProgress(researchIndex))
        return BoolWithReason{BoolWithReason::E_IN_PROGRESS, researchIndex};
    if (GetResearchLevel(researchIndex) >= props->levelCount)
        return BoolWithReason{BoolWithReason::E_ALL_LEVELS_DONE, props->levelCount};
    if (props->limit < 0)
        return BoolWithReason{BoolWithReason::E_LIMIT, -1};
    return BoolWithReason{BoolWithReason::E_OK, 0};
}

bool GamePlayer::StartOne(const Game& game, int researchIndex) {
    if (!CanResearchItem(game, researchIndex).IsOk())
        return false;
    // Setting bit 0 leaves the level alone: state 4, two levels completed, becomes 5.
    research[(size_t)researchIndex] |= RESEARCH_IN_PROGRESS;
    return true;
}

bool GamePlayer::StartResearch(const Game& game, int researchIndex) {
    const int twin = TwinOf(researchIndex);
    // The twin's result is dropped on purpose: the answer given back is that of the research that
    // was asked for.
    if (twin >= 0)
        StartOne(game, twin);
    return StartOne(game, researchIndex);
}

void GamePlayer::CancelResearch(int researchIndex) {
    // A research without a twin puts -1 in this list, and the in-progress test filters it out
    // before it can be used as an index. Clearing the bit keeps the completed levels: 5 goes back
    // to 4.
    for (int r : {researchIndex, TwinOf(researchIndex)}) {
        if (IsResearchInProgress(r))
            research[(size_t)r] &= (quarn::u8)~RESEARCH_IN_PROGRESS;
    }
}

// The caller must have checked the index against the table and the database for null, as
// CompleteResearch does.
void GamePlayer::AdvanceResearch(const Game& game, int researchIndex, bool payCost) {
    const int level = GetResearchLevel(researchIndex);
    if (payCost) {
        const ResearchProps* props = game.GetDatabase()->Tech().GetResearch(researchIndex);
        // The number of completed levels is also the index of the level now finishing: level 0
        // books levelCosts[0]. The bound keeps the index within the entries used here.
        if (props && level < 4)
            researchSpent += BuildCost(props->levelCosts[level]);
    }
    // The next completed level, never into the two reserved states.
    const int next = (level + 1) << 1;
    if (next < RESEARCH_STATE_RESERVED)
        research[(size_t)researchIndex] = (quarn::u8)next;
}

void GamePlayer::CompleteResearch(const Game& game, int researchIndex) {
    if (!game.GetDatabase() || researchIndex < 0 || (size_t)researchIndex >= research.size())
        return;
    // Remembered before advancing, since AdvanceResearch clears the bit. A research that was not
    // in progress gains no level, and neither does its twin, but its command and upgrade are still
    // applied at the level it has.
    const bool advanced = IsResearchInProgress(researchIndex);
    if (advanced)
        AdvanceResearch(game, researchIndex, true);
    const bool local = IsLocal(game);
    if (local && game.m_level)
        game.m_level->CheckResearchAchievement(researchIndex);

    const CGameDatabase& database = *game.GetDatabase();
    const ResearchProps* props = database.Tech().GetResearch(researchIndex);
    if (props && props->unlocksCommand > 0) {
        const SCommandTemplate* command = database.Commands().GetCommandTemplate(props->unlocksCommand);
        if (command && command->enabledIndex >= 0 && (size_t)command->enabledIndex < commandBits.size())
            commandBits[(size_t)command->enabledIndex] = true;
    }

    // The twin's level is the same research: it moves with this one, and
    // its cost is not paid twice.
    const int twin = TwinOf(researchIndex);
    // The twin needs no upgrade call of its own: neither 2 nor 63 falls in a range that
    // ApplyResearchUpgrade handles.
    if (advanced && twin >= 0 && (size_t)twin < research.size()) {
        AdvanceResearch(game, twin, false);
        if (local && game.m_level)
            game.m_level->CheckResearchAchievement(twin);
    }
    // This must follow the advance, because the upgrade takes the level just reached.
    ApplyResearchUpgrade(researchIndex, GetResearchLevel(researchIndex));
}

void GamePlayer::ApplyResearchUpgrade(int r, int level) {
    // Upgrade levels: two interleaved rows of three researches per pair of entries.
    if (r >= 6 && r <= 23) {
        // Research 6 gives block 0 and entry 0, 7 gives entry 1, and 8 is entry 0 again. Research
        // 17 gives block 1 and entry 3, and 23 gives block 2 and entry 5, the last. The entry
        // takes the level of the research just completed and replaces what was there.
        const int block = (r - 6) / 6;
        upgradeLevels[block * 2 + (r - 6) % 2] = level;
        return;
    }
    // These share flag 0, which UpgradeFlagOf never returns, so HasResearchFlag answers false for
    // them even when the flag is set.
    if (r >= 24 && r <= 26) {
        upgradeFlags[0] = 1;
        return;
    }
    if (r >= 27 && r <= 29) {
        // The cap is assigned, not added to, so it replaces whatever SetResourcesValue or an
        // earlier level had put there.
        supplyCap = level == 1 ? kSupplyCapFirstLevel : kSupplyCapLaterLevels;
        return;
    }
    const int flag = UpgradeFlagOf(r);
    if (flag >= 0)
        upgradeFlags[flag] = 1;
}

int GamePlayer::UpgradeFlagOf(int r) {
    // 30 and 31 set flags 1 and 2, then 32 to 42 set flags 3 to 13.
    if (r >= 30 && r <= 42)
        return r - 29;
    // The position in this list gives the flag: 44 sets 14, 45 sets 15, 47 sets 16 and 62 sets 17,
    // the last of the 18 flags. A longer list needs a larger UPGRADE_FLAG_COUNT and changes the
    // size of the save block.
    static const int kLateFlagResearches[] = {44, 45, 47, 62};
    for (int i = 0; i < 4; ++i) {
        if (r == kLateFlagResearches[i])
            return 14 + i;
    }
    return -1;
}

bool GamePlayer::HasResearchFlag(int r) const {
    const int flag = UpgradeFlagOf(r);
    return flag >= 0 && flag < UPGRADE_FLAG_COUNT && upgradeFlags[flag] != 0;
}

bool GamePlayer::IsLocal(const Game& game) const { return id == game.m_mainPlayerId; }

// Does not ask whether the player is the local one; Update and PayOut test that before they call
// it.
void GamePlayer::Activate(const Game& game, int achievement) const {
    if (game.m_level)
        game.m_level->ActivateAchievement(achievement);
}

void GamePlayer::AddUnitKilled(const Game& game) {
    if (possibleAchievement == ACH_MISSION_NO_KILLS)
        achievementCounter = 0;
    // The counter is read before it is raised, so 0, 9 and 50 stand for the first, tenth and
    // fifty-first kill. Testing for equality lets each fire on that one kill only.
    if (unitsKilled == 0)
        Activate(game, ACH_FIRST_KILL);
    else if (unitsKilled == 9)
        Activate(game, ACH_TEN_KILLS);
    else if (unitsKilled == 50)
        Activate(game, ACH_FIFTY_ONE_KILLS);
    ++unitsKilled;
}

void GamePlayer::AddUnitLost(const Game& game) {
    const int before = unitsLost++;
    if (before == 0) {
        Activate(game, ACH_FIRST_LOSS);
        // Leaving early skips no mission test, as a first loss is still within the allowed number.
        return;
    }
    if (unitsLost > kFewLossesAllowed && possibleAchievement == ACH_MISSION_FEW_LOSSES)
        achievementCounter = 0;
    if (before == 9)
        Activate(game, ACH_TEN_LOSSES);
    else if (before == 50)
        Activate(game, ACH_FIFTY_ONE_LOSSES);
}

void GamePlayer::AddUnitTrained(const Game& game) {
    // From the eleventh unit on, every further one activates the achievement again, unlike the
    // equality tests for kills and losses.
    if (++unitsTrained >= kTrainedForAchievement)
        Activate(game, ACH_TRAINED_ELEVEN);
}

void GamePlayer::AddBuildingComplete(const Game& game, const Entity& building) {
    if (++buildingsCompleted >= kBuildingsForAchievement)
        Activate(game, ACH_SIX_BUILDINGS);
    // The refinery counter rises only when the first condition holds, so the order of the two
    // matters; the third refinery activates the achievement and later ones do not.
    if (building.IsRefinery() && ++refineriesCompleted == kRefineriesForAchievement)
        Activate(game, ACH_THREE_REFINERIES);
}

void GamePlayer::SetPossibleAchievement(int achievement) {
    possibleAchievement = achievement;
    // The counter starts short by the number of steps: 92 plus eight calls of
    // IncreaseAchievementCounter, or 98 plus two, makes 100. Other achievements start as earned
    // and are lost when an event such as a kill zeroes the counter.
    if (achievement == ACH_MISSION_EIGHT_STEPS)
        achievementCounter = ACHIEVEMENT_EARNED - 8;
    else if (achievement == ACH_MISSION_TWO_STEPS)
        achievementCounter = ACHIEVEMENT_EARNED - 2;
    else
        achievementCounter = ACHIEVEMENT_EARNED;
}

void GamePlayer::Update(const Game& game, int dt) {
    pathPlans = 0;
    pathReplans = 0;
    pathReroutes = 0;
    std::fill(attackFlags, attackFlags + ATTACK_FLAG_COUNT, 0);
    if (IsLocal(game)) {
        // These totals are from before this tick's payout, so an amount that passes 1000 below is
        // noticed in the next tick.
        if (stats[STAT_ENERGY_GATHERED] > kGatherAchievementAmount)
            Activate(game, ACH_GATHER_ENERGY);
        if (stats[STAT_MINERALS_GATHERED] > kGatherAchievementAmount)
            Activate(game, ACH_GATHER_MINERALS);
        RaiseAttackAlerts(game, false);
        RaiseAttackAlerts(game, true);
    }
    mineralTimer -= dt;
    if (mineralTimer < 0) {
        // Adding the period instead of restarting from it carries the overshoot over. With a
        // period of 1000 and ticks of 50 ms, the timer passes from 0 to -50 and continues at 950,
        // so payouts stay 1000 ms apart on average. One tick makes at most one payout of each
        // kind.
        mineralTimer += mineralPeriod;
        PayOut(game, false);
    }
    energyTimer -= dt;
    if (energyTimer < 0) {
        energyTimer += energyPeriod;
        PayOut(game, true);
    }
    // Counting afresh lets the supply of lost units fall away without any bookkeeping when they
    // die. Handles that no longer resolve and units without build stats add nothing.
    int supply = 0;
    for (const ManagedPtr<Entity>& handle : units) {
        const Entity* unit = handle.get();
        if (unit && unit->m_props && unit->m_props->buildStats)
            supply += unit->m_props->buildStats->supply;
    }
    supplyUsed = supply;
}

void GamePlayer::RaiseAttackAlerts(const Game& game, bool onBuildings) const {
    const int type = onBuildings ? ALERT_BASE_UNDER_ATTACK : ALERT_FORCES_UNDER_ATTACK;
    // The spacing is tested once, before the loop, so all entities under attack in this tick are
    // passed on and only later ticks are held back.
    if (!AlertDue(game, type, kAttackAlertSpacingMs))
        return;
    for (const ManagedPtr<Entity>& handle : onBuildings ? buildings : units) {
        const Entity* entity = handle.get();
        // A running aggression timer is not enough: the attacker's handle must still resolve as
        // well.
        if (entity && entity->m_aggressionTimer >= 1 && entity->m_lastAggressor.get())
            RaiseAlert(game, type, *entity);
    }
}

// Each finished building of the kind whose source still holds something
// pays one per attached gatherer plus one, at most what the source holds.
// For the local player an exhausted source raises its depleted alert, and
// sources that feed fewer gatherers than they have room for raise the low
// alert at the last building with room.
void GamePlayer::PayOut(const Game& game, bool energyKind) {
    const bool local = IsLocal(game);
    int capacity = 0;
    int gatherers = 0;
    const Entity* withRoom = nullptr;
    for (const ManagedPtr<Entity>& handle : buildings) {
        const Entity* building = handle.get();
        if (!building || building->m_constructionLeft != 0)
            continue;
        if (energyKind ? !building->IsEnergyBuilding() : !building->IsRefinery())
            continue;
        Entity* source = building->m_attached.get();
        // The source's health is the amount it has left. Written as a negated comparison, the test
        // also skips a value that is not a number.
        if (!source || !(source->m_health > 0.f))
            continue;
        const int attached = (int)building->m_storedWorkerHealth.size();
        // A gather capacity of 3 gives room for 5 at an energy building and 9 at a refinery.
        const int room = energyKind ? building->m_gatherCapacity + 2 : 2 * building->m_gatherCapacity + 3;
        capacity += room;
        gatherers += attached;
        if (attached < room)
            withRoom = building;
        int amount = attached + 1;
        // Four gatherers ask for 5: a source holding 20 drops to 15, while one holding 3 pays 3
        // and is set to exactly zero, so that the test above skips it from then on.
        if (!(float(amount) < source->m_health)) {
            amount = quarn::core::truncateSaturated32(source->m_health);
            source->m_health = 0.f;
        } else {
            source->m_health -= float(amount);
        }
        if (energyKind) {
            energy += amount;
            stats[STAT_ENERGY_GATHERED] += amount;
        } else {
            minerals += amount;
            stats[STAT_MINERALS_GATHERED] += amount;
        }
        // An empty source is skipped in later payouts, so its depletion is reported once, at the
        // building that took the last of it.
        if (source->m_health <= 0.f && local) {
            Activate(game, ACH_FIELD_DEPLETED);
            RaiseAlert(game, energyKind ? ALERT_ENERGY_DEPLETED : ALERT_NODE_DEPLETED, *building);
        }
    }
    const int lowType = energyKind ? ALERT_ENERGY_LOW : ALERT_NODE_LOW;
    // Fewer than half of the places must be filled: with room for 18 in all, 8 gatherers raise the
    // alert and 9 do not.
    if (local && withRoom && gatherers * 2 < capacity && game.m_time > kCapacityAlertNotBeforeMs &&
        AlertDue(game, lowType, kCapacityAlertSpacingMs))
        RaiseAlert(game, lowType, *withRoom);
}

namespace {

// The order and widths here are the file format, and ReadBlock must mirror them. The parts add up
// to SAVE_BLOCK_SIZE: 32 bytes up to serial, 4 for the flags, 20 for stats, 8 for the spent
// amounts, 12 for attack flags, 36 for the outcome and counters, 24 for levels, 20 for upgrade
// flags and 16 for the timers.
void WriteBlock(RTSStream& out, const GamePlayer& p) {
    for (int value : {p.id, p.colour, p.race, p.minerals, p.energy, p.supplyUsed, p.supplyCap, p.serial})
        out << value;
    out << p.reservedFlag << p.quit << quarn::u8(0) << quarn::u8(0);
    for (int value : p.stats)
        out << value;
    out << p.spent << p.researchSpent;
    for (int value : p.attackFlags)
        out << value;
    for (int value : {p.defeatTime, p.victoryTime, p.unitsTrained, p.buildingsCompleted, p.refineriesCompleted,
                      p.unitsLost, p.unitsKilled, p.possibleAchievement, p.achievementCounter})
        out << value;
    for (int value : p.upgradeLevels)
        out << value;
    for (quarn::u8 value : p.upgradeFlags)
        out << value;
    // The 18 flag bytes need two more to bring the timers back to a four-byte boundary.
    out << quarn::u8(0) << quarn::u8(0);
    out << p.energyTimer << p.mineralTimer << p.energyPeriod << p.mineralPeriod;
}

void ReadBlock(RTSStream& in, GamePlayer& p) {
    // Padding bytes are read only to keep the position in step; their values are ignored.
    quarn::u8 padding = 0;
    for (int* value : {&p.id, &p.colour, &p.race, &p.minerals, &p.energy, &p.supplyUsed, &p.supplyCap, &p.serial})
        in >> *value;
    in >> p.reservedFlag >> p.quit >> padding >> padding;
    for (int& value : p.stats)
        in >> value;
    in >> p.spent >> p.researchSpent;
    for (int& value : p.attackFlags)
        in >> value;
    for (int* value : {&p.defeatTime, &p.victoryTime, &p.unitsTrained, &p.buildingsCompleted, &p.refineriesCompleted,
                       &p.unitsLost, &p.unitsKilled, &p.possibleAchievement, &p.achievementCounter})
        in >> *value;
    for (int& value : p.upgradeLevels)
        in >> value;
    for (quarn::u8& value : p.upgradeFlags)
        in >> value;
    in >> padding >> padding;
    in >> p.energyTimer >> p.mineralTimer >> p.energyPeriod >> p.mineralPeriod;
}

// Limits of what a saved player may hold: far above any match, low enough
// that a tick's additions and the timers' steps cannot overflow.
const int kMaxAmount = 1 << 30;
const int kMaxTimer = 1 << 28;
const int kMaxSupply = 1 << 20;
const int kMaxSerial = 127;
const int kMaxSmall = 255;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// Whether the values a file gave the player are ones play can use (the
// match checks that the id is the one it seated).
bool SavedValuesInRange(const GamePlayer& p) {
    if (!InRange(p.colour, 0, kMaxSmall) || !InRange(p.race, 0, kMaxSmall) ||
        !InRange(p.serial, 0, kMaxSerial))
        return false;
    if (!InRange(p.minerals, 0, kMaxAmount) || !InRange(p.energy, 0, kMaxAmount) ||
        !InRange(p.supplyUsed, -kMaxSupply, kMaxSupply) || !InRange(p.supplyCap, 0, kMaxSupply))
        return false;
    for (int value : p.stats)
        if (!InRange(value, -kMaxAmount, kMaxAmount))
            return false;
    for (int value : {p.spent, p.researchSpent, p.unitsTrained, p.buildingsCompleted, p.refineriesCompleted,
                      p.unitsLost, p.unitsKilled, p.achievementCounter})
        if (!InRange(value, -kMaxAmount, kMaxAmount))
            return false;
    for (int value : p.upgradeLevels)
        if (!InRange(value, 0, kMaxSmall))
            return false;
    // The range reaches below zero because an outcome that has not happened is stored as -1.
    for (int value : {p.defeatTime, p.victoryTime, p.energyTimer, p.mineralTimer})
        if (!InRange(value, -kMaxTimer, kMaxTimer))
            return false;
    // A negative period would push a timer further below zero at each payout instead of lifting
    // it, so it is refused.
    return InRange(p.energyPeriod, 0, kMaxTimer) && InRange(p.mineralPeriod, 0, kMaxTimer);
}

} // namespace

RTSStream& operator<<(RTSStream& out, const GamePlayer& player) {
    out << *player.group;
    WriteBlock(out, player);
    for (quarn::u8 state : player.research)
        out << state;
    for (bool bit : player.commandBits)
        out << quarn::u8(bit ? 1 : 0);
    // The research and command bytes can add up to any length, so the stream is aligned before the
    // 32-bit relation count; reading aligns at the same point.
    out.align(4);
    out << (quarn::u32)player.relations.size();
    for (const PlayerRelation& r : player.relations)
        out << r.playerId << (quarn::s32)r.kind;
    return out;
}

RTSStream& operator>>(RTSStream& in, GamePlayer& player) {
    in >> *player.group;
    ReadBlock(in, player);
    // Tested before anything else is read: on a bad value the research states, command bits and
    // relations keep what they held, though the block's fields are already overwritten.
    if (!SavedValuesInRange(player)) {
        in.SetError();
        return in;
    }
    // The loop runs over the table as sized in this match. A save written with another number of
    // researches or command bits would shift everything after this point.
    for (quarn::u8& state : player.research)
        in >> state;
    for (size_t i = 0; i < player.commandBits.size(); ++i) {
        quarn::u8 bit = 0;
        in >> bit;
        player.commandBits[i] = bit != 0;
    }
    in.align(4);
    quarn::u32 count = 0;
    in >> count;
    // The count is the file's: relations are added as they are read, so a
    // damaged count costs no more than the bytes the stream really holds.
    player.relations.clear();
    for (quarn::u32 i = 0; i < count && !in.HasError(); ++i) {
        PlayerRelation r{0, RELATION_NONE};
        quarn::s32 kind = 0;
        in >> r.playerId >> kind;
        // Checked again after the read, so that an entry cut off by the end of the stream is not
        // added.
        if (in.HasError())
            break;
        // The raw number is checked before the cast, so no value outside the two known kinds
        // enters the relations.
        if (kind != RELATION_NONE && kind != RELATION_ALLIANCE) {
            in.SetError();
            break;
        }
        r.kind = (RELATION)kind;
        player.relations.push_back(r);
    }
    return in;
}
