// The executor's life: Init binds it to its player and sets up one of two
// lists of actions; Update runs the list once per tick from its front,
// remembering each node's successor before running it, so that an action
// added meanwhile (at the front) first runs on the next tick and the one
// just run may be deleted. Result 2 releases the action's claimed units
// before it goes.
//
// The saved record is the executor's scalar fields, then its actions front
// to back. Reading checks every count against a limit and stops at the first
// damaged action: a record of unknown length leaves nothing after it in step.
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/AI/AI_ActionBuildBasePattern.h"
#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_ActionCheckMinesFull.h"
#include "Gameplay/AI/AI_ActionDefendArea.h"
#include "Gameplay/AI/AI_ActionFixedBaseSetup.h"
#include "Gameplay/AI/AI_ActionFixedUnitsSetup.h"
#include "Gameplay/AI/AI_ActionRandomUnitBuilder.h"
#include "Gameplay/AI/AI_ChangeEnemy.h"
#include "Gameplay/AI/AI_CombatMasterMind.h"
#include "Gameplay/AI/AI_EconomyUpgrades.h"
#include "Gameplay/AI/AI_FindRandomTarget.h"
#include "Gameplay/AI/AI_MasterMind.h"
#include "Gameplay/AI/AI_MoveMegamite.h"
#include "Gameplay/AI/AI_RepairBase.h"
#include "Gameplay/AI/AI_ScoutBase.h"
#include "Gameplay/AI/AI_UpgradeUnitTier.h"
#include "Gameplay/AI/AI_UseSpecialAbilities.h"

#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <vector>

namespace {

// The researches every skirmish player starts with.
const int kSkirmishResearches[] = {27, 28};
// A new unit's rally point lies this far from its building on both axes.
const float kRallyOffset = 250.f;
const int kScoutMinDelay = 60000;
const int kScoutMaxDelay = 180000;

} // namespace

// A strategy of -1 has every bit set, so each gate of the form m_strategy & bit is open until
// something writes the word. A load slot of -1 switches off the player check in Load.
AI_Executor::AI_Executor()
    : m_player(nullptr),
      m_game(nullptr),
      m_playerId(0),
      m_enemyId(0),
      m_race(0),
      m_unitsOrdered(0),
      m_basePatternDone(false),
      m_strategy(-1),
      m_wouldWin(false),
      m_enemyUnitType(0),
      m_reserved{-1, -1, -1},
      m_loadSlot(-1) {}

AI_Executor::~AI_Executor() { ResetActions(); }

// The player is looked up before anything is allocated, so a bad id yields null rather than an
// executor without a player. The caller owns the result.
AI_Executor* AI_Executor::Create(Game* game, int playerId, int race, int type, int difficulty, int pattern) {
    if (!game || !game->GetPlayerById(playerId, true)) {
        CGameLog::error("Computer player: the match has no player %d", playerId);
        return nullptr;
    }
    AI_Executor* executor = new AI_Executor;
    executor->Init(playerId, race, type, game, difficulty, pattern);
    return executor;
}

bool AI_Executor::SeatSkirmishPlayer(Game& game, int playerId, int difficulty) {
    // A match whose script set no payout periods (0 would pay every tick)
    // gives its computer players the skirmish's.
    for (int level = 0; level < Game::DIFFICULTY_LEVELS; ++level) {
        // Each level and each resource is tested on its own, so a period the match did set is kept
        // even when its neighbour is filled in.
        if (game.m_aiMineralIncome[level] == 0)
            game.m_aiMineralIncome[level] = SKIRMISH_MINERAL_PERIOD_MS;
        if (game.m_aiEnergyIncome[level] == 0)
            game.m_aiEnergyIncome[level] = SKIRMISH_ENERGY_PERIOD_MS;
    }
    // The id is checked against the slot range first, because it indexes m_aiExecutors below. Race
    // 0 is passed so that Init works the race out from what the player owns.
    IAIExecutor* executor = playerId >= 0 && playerId < Game::AI_SLOTS && game.GetPlayerById(playerId, true) &&
                                    game.m_level
                                ? game.m_level->CreateAIExecutor(playerId, 0, TYPE_SKIRMISH, difficulty, -1)
                                : nullptr;
    if (!executor) {
        CGameLog::error("Computer player: none can play player %d", playerId);
        return false;
    }
    // The old executor goes only after the new one exists; when the host makes none, the function
    // has already returned and the slot keeps what it had.
    delete game.m_aiExecutors[playerId];
    game.m_aiExecutors[playerId] = executor;
    return true;
}

// Slots are addressed by the player's id, not by its position in the list. An occupied slot is
// skipped, so a second call does not replace executors seated by the first.
int AI_Executor::SeatSkirmishPlayers(Game& game) {
    int seated = 0;
    for (const GamePlayer* player : game.m_players) {
        if (!player || player->id == game.m_mainPlayerId || player->id < 0 || player->id >= Game::AI_SLOTS)
            continue;
        if (game.m_aiExecutors[player->id])
            continue;
        if (SeatSkirmishPlayer(game, player->id, -1))
            ++seated;
    }
    return seated;
}

// Only the match and the expected slot are set here. The player pointer and the actions stay empty
// until Load fills them, so this executor is not ready to decide anything before that.
AI_Executor* AI_Executor::CreateForLoad(Game* game, int playerId) {
    AI_Executor* executor = new AI_Executor;
    executor->m_game = game;
    executor->m_playerId = playerId;
    executor->m_loadSlot = playerId;
    return executor;
}

// The order matters: the player must be bound before its buildings can reveal the race, and race,
// enemy and player must stand before the set-up adds actions, since InitSkirmish dereferences the
// player. When binding fails the action list stays empty and Update does nothing.
void AI_Executor::Init(int playerId, int race, int type, Game* game, int difficulty, int pattern) {
    CGameLog::log("Init AI player %d race %d type %d seed %d", playerId, race, type,
                  game ? int(game->m_seed.GetSeed()) : 0);
    m_playerId = playerId;
    m_game = game;
    m_race = race;
    m_player = BindPlayer();
    if (!m_player)
        return;
    m_player->reservedFlag = 1;
    DetectPlayerRace();
    // The last player in index order that regards this one as an enemy.
    for (GamePlayer* other : m_game->m_players)
        if (other && other->IsPlayerEnemy(m_playerId))
            m_enemyId = other->id;
    if (type == TYPE_SKIRMISH)
        InitSkirmish(difficulty, pattern);
    else if (type == TYPE_DEFENSIVE)
        InitDefensiveAI();
}

GamePlayer* AI_Executor::BindPlayer() {
    GamePlayer* player = m_game ? m_game->GetPlayerById(m_playerId, true) : nullptr;
    if (!player)
        CGameLog::error("Computer player: the match has no player %d", m_playerId);
    return player;
}

// Because AddAction pushes to the front, the run order is the reverse of the order here:
// AI_ChangeEnemy runs first and AI_MasterMind last. Moving a line therefore changes which action
// sees the results of which within a tick.
void AI_Executor::InitSkirmish(int difficulty, int pattern) {
    AddAction(new AI_MasterMind);
    AddAction(new AI_EconomyUpgrades);
    AddAction(new AI_ActionCheckMinesFull);
    AI_ActionBuildBasePattern* base = new AI_ActionBuildBasePattern;
    AddAction(base);

    // Difficulty -1 takes the match's own. A level outside 0 to 3 leaves the player's income as it
    // was, yet is still passed on to the pattern lookup.
    const int level = difficulty == -1 ? m_game->m_difficulty : difficulty;
    if (level >= 0 && level < DIFFICULTY_LEVELS)
        m_player->SetPlayerIncome(m_game->m_aiMineralIncome[level], m_game->m_aiEnergyIncome[level]);
    std::vector<int32_t> buildings;
    if (const CGameDatabase* database = m_game->GetDatabase()) {
        // The random choice draws from the match's generator, while a given pattern draws nothing.
        // Adding or moving a draw here shifts the later ones, so it has to be the same for every
        // peer and replay.
        if (pattern == -1) {
            const int drawn = database->Tech().GetRandomBuildingPattern(buildings, level, m_game->m_seed);
            // Kept for the pause menu's debug print.
            if (!buildings.empty())
                m_game->m_lastBuildingPattern = drawn;
        } else {
            database->Tech().GetBuildingPattern(buildings, level, pattern);
        }
    }
    // Element 0 is the pattern's id.
    for (size_t i = 1; i < buildings.size(); ++i)
        base->AddBuildingToPattern(buildings[i]);

    AddAction(new AI_ActionRandomUnitBuilder(-1));
    AddAction(new AI_ActionDefendArea);
    AddAction(new AI_ScoutBase(kScoutMinDelay, kScoutMaxDelay));
    AddAction(new AI_CombatMasterMind);
    AddAction(new AI_FindRandomTarget);
    AddAction(new AI_RepairBase);
    AddAction(new AI_MoveMegamite);
    // Completing advances a research that runs: each is started first.
    for (int research : kSkirmishResearches) {
        m_player->StartResearch(*m_game, research);
        m_player->CompleteResearch(*m_game, research);
    }
    AddAction(new AI_UpgradeUnitTier);
    AddAction(new AI_UseSpecialAbilities);
    AddAction(new AI_ChangeEnemy);
}

// Each action is added before its Start, so that AddAction has already handed it this executor.
// The units set-up, added last, runs first.
void AI_Executor::InitDefensiveAI() {
    AddAction(new AI_ActionCheckMinesFull);
    AI_ActionFixedBaseSetup* base = new AI_ActionFixedBaseSetup;
    AddAction(base);
    base->Start();
    AI_ActionFixedUnitsSetup* units = new AI_ActionFixedUnitsSetup;
    AddAction(units);
    units->Start();
}

// The saved successor is held across Run. Inserting at the front of a std::list leaves it valid,
// but an action that erased that node, or its own, through FindAction with remove would break the
// loop.
void AI_Executor::Update() {
    for (std::list<AI_Action*>::iterator node = m_actions.begin(); node != m_actions.end();) {
        const std::list<AI_Action*>::iterator next = std::next(node);
        AI_Action* action = *node;
        const int result = action->Run();
        // Both results end the action, and only the failed one dismisses its units here. Any other
        // result keeps the action for the next tick.
        if (result == AI_Action::RESULT_DONE || result == AI_Action::RESULT_FAILED) {
            if (result == AI_Action::RESULT_FAILED)
                action->DismissUnits();
            delete action;
            m_actions.erase(node);
        }
        node = next;
    }
}

// Init runs before the action enters the list, so an action in the list through this path already
// knows its executor. Null is ignored, which lets the other loops call through the pointers
// unchecked.
void AI_Executor::AddAction(AI_Action* action) {
    if (!action)
        return;
    MatchTally::Current().Count(MatchTally::AI_ACTION_TYPE, action->GetType());
    action->Init(this);
    m_actions.push_front(action);
}

// With remove the answer is null whether or not something was deleted, so it cannot be used to
// tell. Removed actions are deleted without the DismissUnits call that Update makes for a failed
// one.
AI_Action* AI_Executor::FindAction(int type, bool remove) {
    if (!remove) {
        for (AI_Action* action : m_actions)
            if (action->GetType() == type)
                return action;
        return nullptr;
    }
    for (std::list<AI_Action*>::iterator node = m_actions.begin(); node != m_actions.end();) {
        if ((*node)->GetType() == type) {
            delete *node;
            node = m_actions.erase(node);
        } else {
            ++node;
        }
    }
    return nullptr;
}

// The list holds plain owning pointers, so each action is deleted before the list is cleared. The
// destructor relies on this, as does Load before and after a damaged record.
void AI_Executor::ResetActions() {
    for (AI_Action* action : m_actions)
        delete action;
    m_actions.clear();
}

// Load does not call this itself; it is a separate step for the list that Load has rebuilt.
void AI_Executor::PostLoadResolvePointers() {
    for (AI_Action* action : m_actions)
        action->PostLoadResolvePointers();
}

bool AI_Executor::CheckResources(int minerals, int energy, int supply) const {
    return m_player && m_player->CheckResources(minerals, energy, supply);
}

// The template is checked first because CostOf answers a zero cost for an unknown one, which would
// make a missing template look affordable.
bool AI_Executor::CheckResources(int templateId) const {
    const UnitProps* unit = Template(templateId);
    if (!unit)
        return false;
    const rtsEconomy cost = CostOf(templateId);
    return CheckResources(cost.minerals, cost.energy, cost.supply);
}

const UnitProps* AI_Executor::Template(int templateId) const {
    const CGameDatabase* database = m_game ? m_game->GetDatabase() : nullptr;
    return database ? database->FindTemplate(templateId) : nullptr;
}

// A template without build stats keeps the zero cost and so counts as free.
rtsEconomy AI_Executor::CostOf(int templateId) const {
    rtsEconomy cost;
    const UnitProps* unit = Template(templateId);
    if (unit && unit->buildStats) {
        cost.minerals = unit->buildStats->minerals;
        cost.energy = unit->buildStats->energy;
        cost.supply = unit->buildStats->supply;
    }
    return cost;
}

// The type is range-checked before it indexes the unit table, and the table's flag must be set
// before it is read. The entry found there is then translated to the template of this executor's
// race.
int AI_Executor::Equivalent(int unitType) const {
    const CGameDatabase* database = m_game ? m_game->GetDatabase() : nullptr;
    if (!database || !CGameDatabase::Unit.flag || unitType < 0 || unitType >= E_UNIT_TYPE_COUNT)
        return -1;
    const UnitProps* unit = database->GetTemplateEquivalent(CGameDatabase::Unit[unitType], m_race);
    return unit ? unit->typeId : -1;
}

// The player's counts are indexed by template id. The test for a negative id has to precede the
// cast, since -1 as size_t would become a huge index.
bool AI_Executor::HasEnergyBuilding() const {
    const int tokamak = Equivalent(UNIT_TOKAMAK);
    return m_player && tokamak >= 0 && size_t(tokamak) < m_player->counted.size() &&
           m_player->counted[size_t(tokamak)] != 0;
}

// The command object is shared by all who ask for the same name, so fill it and execute it before
// requesting that name again. Setting the player id here makes the order act for this computer
// player.
Command* AI_Executor::StaticCommand(const char* name, unsigned int extraFlags) const {
    ICommander* commander = m_game ? m_game->m_commander : nullptr;
    Command* command = commander ? commander->GetStaticCommand(name, Command::FLAG_GAME_LOGIC | extraFlags) : nullptr;
    if (!command) {
        CGameLog::error("Computer player %d: no command %s", m_playerId, name);
        return nullptr;
    }
    command->SetPlayerId(m_playerId);
    return command;
}

void AI_Executor::Execute(Command& command) const {
    if (m_game && m_game->m_commander)
        m_game->m_commander->Execute(command, m_game->m_time);
}

// The whole group goes into one command rather than one per unit. Empty handles are skipped, and a
// list with nothing left in it issues no command.
void AI_Executor::OrderUnits(const std::vector<ManagedPtr<Entity>>& units, const quarn::core::vector2df& to,
                             bool attack) {
    Command* order = StaticCommand(attack ? "AttackArea" : "Move", Command::FLAG_UNCHECKED);
    if (!order)
        return;
    for (const ManagedPtr<Entity>& unit : units)
        if (unit)
            order->Entities().AddEntity(unit);
    if (order->Entities().Size() == 0)
        return;
    if (quarn::core::vector3df* point = order->PositionValue(0))
        *point = quarn::core::vector3df(to.X, to.Y, 0.f);
    Execute(*order);
}

// Without a match the answer is 0. With one, each call takes a draw from the shared generator, so
// it must depend only on state that every peer has.
int AI_Executor::Draw(int n) const { return m_game ? m_game->m_seed.Below(n) : 0; }

int AI_Executor::TickLength() const { return m_game ? m_game->m_lastTickLength : 0; }

namespace {

// A building without a training queue counts as 0 units, so the first unit it accepts still shows
// as an increase in BuildUnit.
int QueuedUnits(const Game& game, Entity& building) {
    const ActionTrainingResearch* queue =
        ActionTrainingResearch::From(building.FindTrainingResearchBehavior(game, ActionTrainingResearch::JOB_UNIT, false));
    return queue ? queue->size(ActionTrainingResearch::JOB_UNIT) : 0;
}

} // namespace

// Execute returns nothing, so success is read from the queue: its length is taken before the order
// and compared afterwards. With 2 units queued, a length of 3 means the order was taken; a length
// still at 2 means it was refused.
bool AI_Executor::BuildUnit(const ManagedPtr<Entity>& building, int templateId) {
    Entity* producer = building.get();
    if (!producer || !m_game)
        return false;
    const int before = QueuedUnits(*m_game, *producer);
    // The queue pays; one unit of the template.
    if (Command* training = StaticCommand("Training", Command::FLAG_UNCHECKED)) {
        training->Entities().AddEntity(building);
        if (int32_t* item = training->IntValue(0))
            *item = templateId;
        if (int32_t* count = training->IntValue(1))
            *count = 1;
        Execute(*training);
    }
    // This counts orders given, not units accepted, and leaves out the race's packbot.
    if (templateId != Equivalent(UNIT_PACKBOT))
        ++m_unitsOrdered;
    if (Command* rally = StaticCommand("SetRallyPoint", Command::FLAG_UNCHECKED)) {
        rally->Entities().AddEntity(building);
        // A building at (1000, 800) gets its rally point at (750, 550).
        if (quarn::core::vector3df* point = rally->PositionValue(0))
            *point = quarn::core::vector3df(producer->m_position.X - kRallyOffset,
                                            producer->m_position.Y - kRallyOffset, 0.f);
        if (int32_t* target = rally->IntValue(1))
            *target = 0;
        Execute(*rally);
    }
    // Commands run at once, so the handle is resolved again here instead of relying on the pointer
    // taken at the start.
    return building.get() && QueuedUnits(*m_game, *building) > before;
}

// A race that is already set is left alone. Otherwise three sources are tried in turn, each only
// while the race is still 0: command centres, then packbots, then the race field of the first
// building.
void AI_Executor::DetectPlayerRace() {
    if (m_race != 0 || !m_player || !m_game || !m_game->GetDatabase() || !CGameDatabase::Unit.flag)
        return;
    const CGameDatabase& database = *m_game->GetDatabase();
    // The unit table's entry stands for race 1, and its equivalents for races 2 and 3 are looked
    // up once before the scan. A missing equivalent is tested for null, so that race simply cannot
    // match.
    const auto detect = [&](const CHandleList& list, int unitType) {
        const int first = CGameDatabase::Unit[unitType];
        const UnitProps* second = database.GetTemplateEquivalent(first, 2);
        const UnitProps* third = database.GetTemplateEquivalent(first, 3);
        // Every entry is visited: the last match wins.
        for (const ManagedPtr<Entity>& handle : list) {
            const Entity* e = handle.get();
            if (!e || !e->m_props)
                continue;
            const int type = e->m_props->typeId;
            if (type == first)
                m_race = 1;
            else if (second && type == second->typeId)
                m_race = 2;
            else if (third && type == third->typeId)
                m_race = 3;
        }
    };
    detect(m_player->buildings, UNIT_COMMAND_CENTER);
    if (m_race == 0)
        detect(m_player->units, UNIT_PACKBOT);
    if (m_race == 0 && !m_player->buildings.empty()) {
        const Entity* first = m_player->buildings.begin()->get();
        if (first && first->m_props)
            m_race = first->m_props->race;
    }
}

// Load reads this layout back by position: nine int32 values, the last three being the
// reservations, then two u8 flags, a u32 count and the actions. A change to order or width here
// needs the same change there. The load slot is not written.
void AI_Executor::Save(RTSStream& out) const {
    out << int32_t(m_playerId) << int32_t(m_race) << int32_t(m_enemyId) << int32_t(m_unitsOrdered)
        << int32_t(m_strategy) << int32_t(m_enemyUnitType);
    for (int reserved : m_reserved)
        out << int32_t(reserved);
    out << quarn::u8(m_basePatternDone ? 1 : 0) << quarn::u8(m_wouldWin ? 1 : 0);
    out << quarn::u32(m_actions.size());
    for (const AI_Action* action : m_actions)
        WriteAIAction(out, action);
}

// The type is written as one byte and compared with the full GetType value on reading, so types
// must fit in 0 to 255; a type of 300 would arrive as 44 and be refused.
void AI_Executor::WriteContinuation(RTSStream& out) const {
    out << quarn::u32(m_actions.size());
    for (const AI_Action* action : m_actions) {
        out << quarn::u8(action->GetType());
        action->WriteContinuation(out);
    }
}

void AI_Executor::VisitState(IStateSink& sink) const {
    sink.Int("m_playerId", m_playerId);
    sink.Int("m_enemyId", m_enemyId);
    sink.Int("m_race", m_race);
    sink.Int("m_unitsOrdered", m_unitsOrdered);
    sink.Int("m_basePatternDone", m_basePatternDone);
    sink.Int("m_strategy", m_strategy);
    sink.Int("m_wouldWin", m_wouldWin);
    sink.Int("m_enemyUnitType", m_enemyUnitType);
    for (int i = 0; i < 3; ++i)
        sink.Element("m_reserved", i, m_reserved[i]);
    sink.Int("actionCount", int64_t(m_actions.size()));
    int64_t i = 0;
    // The running index gives each action its own group, which keeps two actions of the same type
    // apart.
    for (const AI_Action* action : m_actions) {
        CStateGroup group(sink, "action", i++);
        sink.Int("type", action->GetType());
        action->VisitState(sink);
    }
}

// This pairs with the list that Load rebuilt, entry by entry, so it has to run after Load. On a
// false return, actions before the damaged one already hold their new values, and the caller
// should not go on with this executor.
bool AI_Executor::ReadContinuation(RTSStream& in) {
    quarn::u32 count = 0;
    in >> count;
    if (in.HasError() || count != quarn::u32(m_actions.size())) {
        CGameLog::error("Computer player %d: the continuation holds %u actions, the record %zu", m_playerId, count,
                        m_actions.size());
        return false;
    }
    for (AI_Action* action : m_actions) {
        quarn::u8 type = 0;
        in >> type;
        // The type is compared before the action reads its part, so a stream out of step is caught
        // before it is taken for this action's data.
        if (in.HasError() || int(type) != action->GetType() || !action->ReadContinuation(in)) {
            CGameLog::error("Computer player %d: the continuation of an action of type %d is damaged", m_playerId,
                            action->GetType());
            return false;
        }
    }
    return true;
}

// The current actions are deleted first, whatever happens next. The scalar values go into locals,
// so a short record or one for another player leaves the executor's own fields unchanged.
bool AI_Executor::Load(RTSStream& in) {
    ResetActions();
    int32_t fields[9] = {};
    for (int32_t& field : fields)
        in >> field;
    quarn::u8 patternDone = 0, wouldWin = 0;
    in >> patternDone >> wouldWin;
    if (in.HasError()) {
        CGameLog::error("Computer player: the saved record ends early");
        return false;
    }
    // An executor made by CreateForLoad for player 2 refuses a record that starts with player 3.
    // Setting the stream's error lets whoever reads on from the same stream see the failure too.
    if (m_loadSlot >= 0 && fields[0] != m_loadSlot) {
        CGameLog::error("Computer player: the record of player %d is saved in the slot of player %d", int(fields[0]),
                        m_loadSlot);
        in.SetError();
        return false;
    }
    m_playerId = fields[0];
    m_race = fields[1];
    m_enemyId = fields[2];
    m_unitsOrdered = fields[3];
    m_strategy = fields[4];
    m_enemyUnitType = fields[5];
    for (int i = 0; i < 3; ++i)
        m_reserved[i] = fields[6 + i];
    m_basePatternDone = patternDone != 0;
    m_wouldWin = wouldWin != 0;
    // The match and the player id must be set before BindPlayer looks the player up, and both must
    // stand before the actions are read, since each is read with this executor as its argument.
    m_game = Game::s_game;
    m_player = BindPlayer();
    if (!m_player) {
        in.SetError();
        return false;
    }
    quarn::u32 count = 0;
    in >> count;
    // The limit keeps a damaged count from driving the loop below; 1024 itself is still accepted.
    if (in.HasError() || count > MAX_SAVED_ACTIONS) {
        CGameLog::error("Computer player %d: %u saved actions, more than the %d a record can hold", m_playerId, count,
                        int(MAX_SAVED_ACTIONS));
        in.SetError();
        return false;
    }
    // Appending at the back restores the saved front-to-back order. AddAction would reverse it,
    // and would also tally the loaded actions as new ones.
    for (quarn::u32 i = 0; i < count; ++i) {
        AI_Action* action = ReadAIAction(in, *this);
        if (in.HasError()) {
            CGameLog::error("Computer player %d: saved action %u of %u is damaged", m_playerId, i, count);
            // The damaged action is not in the list yet, so ResetActions would miss it. Deleting
            // null, when nothing was created, does nothing.
            delete action;
            ResetActions();
            return false;
        }
        // A null entry (type 0) is not recreated.
        if (action)
            m_actions.push_back(action);
    }
    return true;
}
