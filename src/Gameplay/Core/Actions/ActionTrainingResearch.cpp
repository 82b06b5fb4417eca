// The production queue's accounting. A job is paid (minerals and energy)
// when it is queued and refunded when it is cancelled; a unit job also
// counts its template against the owner's limit from the moment it is
// queued, and that count goes back whenever the unit will not come out (a
// cancelled job, a building that goes with jobs queued, a spawn that found
// no room). A unit's supply is taken when it comes out, and a job waits at
// the front, its clock stopped, until the supply fits.
//
// Time: the front job's time left may end below zero on the tick it
// completes; the next job starts with that overshoot taken off, so a queue
// of jobs runs as long as their times added up, whatever the tick length.

#include "Gameplay/Core/Actions/ActionTrainingResearch.h"

#include "Gameplay/Core/Actions/EntityResearch.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/BoolWithReason.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

namespace {

// Achievement unlocked when the local player completes a research.
const int kResearchAchievement = 54;
// Alert types of the local player's history.
const int kAlertResearchDone = 3;

const UnitProps* Template(const Game& game, int index) {
    return game.GetDatabase() ? game.GetDatabase()->FindTemplate(index) : nullptr;
}

// A job is of exactly one kind. JOB_BOTH serves as a filter for queries and as a queue's range of
// kinds, so it is refused here.
bool IsKind(int kind) {
    return kind == ActionTrainingResearch::JOB_RESEARCH || kind == ActionTrainingResearch::JOB_UNIT;
}

// The type table is read only once its flag is set; before that no type counts as a mega unit.
bool IsMegaUnit(int typeId) {
    if (!CGameDatabase::Unit.flag)
        return false;
    return typeId == CGameDatabase::Unit[UNIT_EARTHSHAKER] || typeId == CGameDatabase::Unit[UNIT_ESCHATON_UNIT] ||
           typeId == CGameDatabase::Unit[UNIT_BATTLEMITE];
}

} // namespace

ActionTrainingResearch::ActionTrainingResearch(int kinds)
    : m_jobTime(0), m_timeLeft(0), m_player(0), m_kinds(kinds), m_research(nullptr) {}

// Gives back what the remaining jobs hold: researches are cancelled so that they can be started
// elsewhere, and unit jobs leave the player's count. Minerals and energy are not refunded here.
// The player is found by the stored number, which works even if the building is gone.
ActionTrainingResearch::~ActionTrainingResearch() {
    Game* game = Match();
    GamePlayer* player = game ? game->GetPlayerById(m_player, true) : nullptr;
    for (const JOB_TYPE& job : m_queue) {
        if (job.kind == JOB_RESEARCH && m_research)
            m_research->CancelResearch(job.id);
        else if (job.kind == JOB_UNIT && player && job.index >= 0 && (size_t)job.index < player->counted.size())
            --player->counted[(size_t)job.index];
    }
    delete m_research;
}

// Must run before jobs are added: it stores the player that pays for them, and without m_research
// a research job is refused. A second call keeps the existing research object.
void ActionTrainingResearch::Start() {
    const Entity* owner = m_entity.get();
    m_player = owner ? owner->m_playerId : 0;
    if ((m_kinds & JOB_RESEARCH) && !m_research)
        m_research = new EntityResearch(m_entity);
}

// Adds to the caller's list without clearing it, one entry per unit job in queue order, so a
// template queued twice appears twice.
void ActionTrainingResearch::AppendTemplatesToMake(std::vector<int>& templates) const {
    for (const JOB_TYPE& job : m_queue)
        if (job.kind == JOB_UNIT)
            templates.push_back(job.index);
}

int ActionTrainingResearch::size(int kind) const {
    int count = 0;
    for (const JOB_TYPE& job : m_queue)
        if (kind == JOB_BOTH || job.kind == kind)
            ++count;
    return count;
}

// The id means different things by kind: a research job carries its research row, a unit job the
// entity id reserved for the unit. The two can coincide, hence the match on both id and kind.
bool ActionTrainingResearch::IsInQueue(int id, int kind) const {
    for (const JOB_TYPE& job : m_queue)
        if (job.kind == kind && job.id == id)
            return true;
    return false;
}

// Finds the price, time and supply of a job, or null if they are unknown. For a research they
// depend on the level already reached: with level 1 completed the entry at index 1 is used, the
// cost of the second level. At level 4 there is no further entry and the result is null.
const BuildStatsProps* ActionTrainingResearch::JobCost(const JOB_TYPE& job) const {
    const Game* game = Match();
    if (!game || !game->GetDatabase())
        return nullptr;
    if (job.kind == JOB_UNIT) {
        const UnitProps* unit = Template(*game, job.index);
        return unit ? unit->buildStats : nullptr;
    }
    const ResearchProps* props = game->GetDatabase()->Tech().GetResearch(job.index);
    if (!props)
        return nullptr;
    const int level = m_research ? m_research->IsResearchCompleted(job.index) : 0;
    return level >= 0 && level < 4 ? props->levelCosts[level] : nullptr;
}

// A job without known stats lasts 0 ms.
int ActionTrainingResearch::JobDuration(const JOB_TYPE& job) const {
    const BuildStatsProps* cost = JobCost(job);
    return cost ? cost->buildTime : 0;
}

// Returns 1 when the job is queued and 0 when it is refused. The checks come first, then the
// payment, and only then the research start or the unit count, so a refusal at any step leaves
// nothing to undo.
int ActionTrainingResearch::AddToQueue(int row, int kind) {
    if ((int)m_queue.size() >= QUEUE_CAPACITY)
        return 0;
    Game* game = Match();
    GamePlayer* player = game ? game->GetPlayerById(m_player, true) : nullptr;
    if (!player || !IsKind(kind))
        return 0;
    // A job keeps its index in a byte: a larger one would name another item.
    if (row < 0 || row > MAX_JOB_INDEX) {
        CGameLog::error("Production queue: item %d of kind %d does not fit a job", row, kind);
        return 0;
    }
    JOB_TYPE job;
    job.index = quarn::s16(row);
    job.kind = quarn::s8(kind);
    if (kind == JOB_RESEARCH) {
        job.id = row;
        // A research can be queued only once at a time, which also keeps its row usable as a
        // unique id.
        if (!m_research || IsInQueue(row, JOB_RESEARCH) || !m_research->CanResearchItem(row).IsOk())
            return 0;
        const BuildStatsProps* cost = JobCost(job);
        if (!cost || !player->SubstractFromResources(cost->minerals, cost->energy, 0))
            return 0;
        m_research->StartResearch(row);
    } else {
        if (!player->CanBuildUnit(*game, row).IsOk())
            return 0;
        const BuildStatsProps* cost = JobCost(job);
        if (!cost || !player->SubstractFromResources(cost->minerals, cost->energy, 0))
            return 0;
        player->CountUnit(row);
        // The id is reserved now and handed to the spawn later, so a cancel command can name this
        // job among others of the same template.
        job.id = Entity::NextUniqueId();
    }
    m_queue.push_back(job);
    // Has no effect on a front job whose clock is still running.
    StartJob();
    return 1;
}

// Cancels one job, wherever it stands in the queue, and refunds its full price even if it is
// partly done. An unknown id changes nothing.
void ActionTrainingResearch::RemoveFromQueue(int id, int kind) {
    if (m_queue.empty() || !m_entity)
        return;
    Queue::iterator found = m_queue.begin();
    while (found != m_queue.end() && !(found->kind == kind && found->id == id))
        ++found;
    if (found == m_queue.end())
        return;
    // A copy, because the job is needed up to the erase, and the iterator cannot be used after it.
    const JOB_TYPE job = *found;
    const bool front = found == m_queue.begin();
    Game* game = Match();
    GamePlayer* player = game ? game->GetPlayerById(m_player, true) : nullptr;
    // The cost before the research is cancelled: the level it was to reach.
    const BuildStatsProps* cost = JobCost(job);
    if (job.kind == JOB_RESEARCH && m_research)
        m_research->CancelResearch(job.id);
    if (player) {
        if (cost)
            player->AddResources(cost->minerals, cost->energy);
        // The unit will not exist: its count against the limit goes too.
        if (job.kind == JOB_UNIT && job.index >= 0 && (size_t)job.index < player->counted.size())
            --player->counted[(size_t)job.index];
    }
    m_queue.erase(found);
    // Only the front job has a clock. It is cleared before StartJob, which returns early while
    // time is left: otherwise the next job would inherit the remaining time of the cancelled one.
    if (front) {
        m_jobTime = 0;
        m_timeLeft = 0;
        StartJob();
    }
}

// Gives -1 for an empty queue and 100 for a job without length. With a job time of 4000 and 1000
// left, -100000 / 4000 is -25, so the result is 75.
int ActionTrainingResearch::CompletionPercent() const {
    if (m_queue.empty())
        return -1;
    if (m_jobTime <= 0)
        return 100;
    return 100 + (-100 * m_timeLeft) / m_jobTime;
}

// Starts from minus the time already spent on the front job, then adds full durations plus 1 ms
// per job. With 1000 left of 4000 and a second job of 3000, that is -3000 + 4001 + 3001 = 4002.
// Jobs outside the given kinds add only their 1 ms, and a sum that falls below 0 is reported as 1.
// The sum is 64 bits wide, so it is capped rather than overflowing.
int ActionTrainingResearch::ComputeQueueLengthMs(int kinds) const {
    long long length = (long long)m_timeLeft - m_jobTime;
    for (const JOB_TYPE& job : m_queue) {
        length += 1;
        if (job.kind & kinds)
            length += JobDuration(job);
    }
    if (length < 0)
        return 1;
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : int(length);
}

void ActionTrainingResearch::StartJob() {
    // An idle queue drops any overshoot, so a job added later gets its full time.
    if (m_queue.empty()) {
        m_timeLeft = 0;
        m_jobTime = 0;
        return;
    }
    // Time left means that the front job is already running, which lets AddToQueue call this after
    // every job.
    if (m_timeLeft > 0 || !m_entity)
        return;
    const int duration = JobDuration(m_queue.front());
    // Added, not assigned, to carry the overshoot: -20 left and a duration of 4000 give 3980. The
    // job time stays 4000, so the percentage refers to the full length.
    m_timeLeft += duration;
    m_jobTime = duration;
    const Game* game = Match();
    if (game && game->m_level && game->m_level->IsGodMode()) {
        m_timeLeft = 1;
        m_jobTime = 1;
    }
}

// Advances the front job and completes at most one job per call. A building under construction
// keeps its queue but makes no progress.
int ActionTrainingResearch::Run(quarn::u32 dt) {
    const Entity* building = m_entity.get();
    Game* game = Match();
    if (m_queue.empty() || !building || building->m_constructionLeft != 0 || !game)
        return E_RESULT_RUNNING;
    // Must be a copy: the finishing methods take it by reference and go on reading it after they
    // have popped the front.
    const JOB_TYPE job = m_queue.front();
    if (job.kind == JOB_UNIT) {
        const GamePlayer* player = game->GetPlayerById(m_player, true);
        const BuildStatsProps* cost = JobCost(job);
        const int supply = cost ? cost->supply : 0;
        // The job waits for supply, its time stopped.
        if (!player || player->supplyCap - player->supplyUsed - supply < 0)
            return E_RESULT_RUNNING;
    }
    m_timeLeft -= int(dt);
    if (m_timeLeft > 0)
        return E_RESULT_RUNNING;
    if (job.kind == JOB_RESEARCH)
        FinishResearch(job);
    else
        FinishUnit(job);
    StartJob();
    return E_RESULT_RUNNING;
}

// Run has checked the match, so it is used here without a test. The research is completed while
// its job is still queued, and the building is looked up only afterwards.
void ActionTrainingResearch::FinishResearch(const JOB_TYPE& job) {
    Game& game = *Match();
    const bool local = m_player == game.m_mainPlayerId;
    if (local && game.m_level)
        game.m_level->ActivateAchievement(kResearchAchievement);
    if (m_research)
        m_research->CompleteResearch(job.id);
    m_queue.pop_front();
    Entity* building = m_entity.get();
    if (!building)
        return;
    building->m_aiWord1 = 0;
    if (building->m_playerId == game.m_mainPlayerId && game.m_level)
        game.m_level->AddAlert(kAlertResearchDone, building->m_id, game.m_time, building->m_position);
}

// Turns a finished job into a unit: supply is taken, the job leaves the queue, the spawn command
// runs, and the result is read from the entity manager. If no unit came out, the price, the supply
// and the count are returned.
void ActionTrainingResearch::FinishUnit(const JOB_TYPE& job) {
    Game& game = *Match();
    GamePlayer* player = game.GetPlayerById(m_player, true);
    const BuildStatsProps* cost = JobCost(job);
    const int supply = cost ? cost->supply : 0;
    if (player) {
        if (m_player == game.m_mainPlayerId)
            player->AddUnitTrained(game);
        // Only the supply is taken now; minerals and energy were paid when the job was queued.
        player->SubstractFromResources(0, 0, supply);
    }
    m_queue.pop_front();
    // Held while the spawn runs: its first order may reach the building.
    const ManagedPtr<Entity> buildingHandle = m_entity;
    Entity* building = buildingHandle.get();
    building->m_aiWord1 = 0;

    Command* spawn = game.m_commander ? game.m_commander->GetStaticCommand("Spawn", Command::FLAG_GAME_LOGIC) : nullptr;
    EntityManager* manager = game.m_entityManager;
    if (spawn && manager) {
        // Each argument is filled only if the command offers a slot for it: 0 is the template, 1
        // the place, 2 the rally point and 6 the id reserved for the unit.
        if (quarn::core::vector3df* at = spawn->PositionValue(1))
            *at = building->m_position;
        if (int32_t* type = spawn->IntValue(0))
            *type = job.index;
        if (int32_t* id = spawn->IntValue(6))
            *id = job.id;
        if (quarn::core::vector3df* to = spawn->PositionValue(2))
            *to = building->m_rallyPoint;
        spawn->SetPlayerId(building->m_playerId);
        // The rally entity travels beside the command, through the manager. It is set just for
        // this call and cleared right after, so that it does not carry over to another spawn.
        manager->m_spawnRallyEntity = building->m_rallyEntity;
        game.m_commander->Execute(*spawn, game.m_time);
        manager->m_spawnRallyEntity = ManagedPtr<Entity>();
    } else {
        CGameLog::error("Production queue: no spawn command for template %d", int(job.index));
        // Cleared so that the check below does not take an earlier unit for this job's.
        if (manager)
            manager->m_lastSpawned = ManagedPtr<Entity>();
    }

    Entity* unit = manager ? manager->m_lastSpawned.get() : nullptr;
    if (!unit) {
        // Nothing came out (no room around the building): what the job took
        // goes back, so that nothing is paid or counted for a unit that is not.
        CGameLog::warning("Production queue: template %d found no room to come out", int(job.index));
        if (player) {
            player->supplyUsed -= supply;
            if (cost)
                player->AddResources(cost->minerals, cost->energy);
            if (job.index >= 0 && (size_t)job.index < player->counted.size())
                --player->counted[(size_t)job.index];
        }
        return;
    }
    const int typeId = unit->m_props ? unit->m_props->typeId : -1;
    if (!IsMegaUnit(typeId))
        return;
    if (unit->m_playerId == game.m_mainPlayerId && game.m_level)
        game.m_level->CheckMegaunitAchievement(typeId);
    if (typeId == CGameDatabase::Unit[UNIT_ESCHATON_UNIT] && buildingHandle)
        buildingHandle->m_pendingType = CGameDatabase::Unit[UNIT_ESCHATON_BUILDING_NO_TOP];
    // The unit shows its entrance before it takes orders.
    if (game.m_level) {
        // The wait action goes on top of the unit's orders and is pushed before it starts. If the
        // host creates none, the unit is left with the orders it has.
        SActionRequest request;
        request.type = ACTION_WAIT_ANIM;
        request.entity = manager->m_lastSpawned;
        request.value = job.index;
        request.x = building->m_position.X;
        request.y = building->m_position.Y;
        if (Action* wait = game.m_level->CreateAction(request)) {
            unit->PushAction(wait);
            wait->Start();
        }
    }
}

// Reports the clock, the owner and each job in queue order. The research section appears only for
// a queue that has a research object.
void ActionTrainingResearch::VisitState(IStateSink& sink) const {
    sink.Int("jobTime", m_jobTime);
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("player", m_player);
    sink.Int("kinds", m_kinds);
    for (size_t i = 0; i < m_queue.size(); ++i) {
        sink.Begin("job", (int64_t)i);
        sink.Int("id", m_queue[i].id);
        sink.Int("index", m_queue[i].index);
        sink.Int("kind", m_queue[i].kind);
        sink.End();
    }
    if (m_research) {
        sink.Begin("research", IStateSink::NO_INDEX);
        m_research->VisitState(sink);
        sink.End();
    }
}

// The fields' own types set the widths in the stream, so changing one changes the saved format.
// The reader below must keep the same order.
RTSStream& operator<<(RTSStream& stream, const ActionTrainingResearch::JOB_TYPE& job) {
    return stream << job.id << job.index << job.kind;
}

RTSStream& operator>>(RTSStream& stream, ActionTrainingResearch::JOB_TYPE& job) {
    return stream >> job.id >> job.index >> job.kind;
}

// The number of jobs precedes them so that the reader knows where they end. The research pointer
// comes last and is written even when it is null.
void ActionTrainingResearch::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_jobTime) << quarn::s32(m_timeLeft) << quarn::s32(m_player) << quarn::s32(m_kinds);
    stream << quarn::u16(m_queue.size());
    for (const JOB_TYPE& job : m_queue)
        stream << job;
    stream << static_cast<const EntityResearch*>(m_research);
}

// Reads and checks everything into locals and touches this class's members only at the end, so a
// refused stream leaves the queue, the clock and the research object as they were.
bool ActionTrainingResearch::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 jobTime = 0, timeLeft = 0, player = 0, kinds = 0;
    quarn::u16 count = 0;
    stream >> jobTime >> timeLeft >> player >> kinds >> count;
    if (stream.HasError())
        return false;
    // The count is limited before the loop, so a damaged one cannot make it read thousands of
    // jobs.
    if (count > QUEUE_CAPACITY || kinds < JOB_RESEARCH || kinds > JOB_BOTH) {
        CGameLog::error("Saved production queue: %u jobs of kinds %d", unsigned(count), int(kinds));
        return false;
    }
    // The progress arithmetic scales the times by 100 and steps them each
    // tick: times beyond any job are damage.
    enum { MAX_JOB_TIME = 1 << 24 };
    // The limit is 16777216, and 100 times that is 1677721600, which still fits an int in
    // CompletionPercent. Time left may be negative because of an overshoot; a job time may not.
    if (jobTime < 0 || jobTime > MAX_JOB_TIME || timeLeft < -MAX_JOB_TIME || timeLeft > MAX_JOB_TIME) {
        CGameLog::error("Saved production queue: job time %d, time left %d", int(jobTime), int(timeLeft));
        return false;
    }
    Queue queue;
    for (quarn::u16 i = 0; i < count; ++i) {
        JOB_TYPE job;
        stream >> job;
        if (stream.HasError())
            return false;
        // The kind must be one that this queue accepts, and the index must lie in the range
        // AddToQueue allows.
        if (!IsKind(job.kind) || !(job.kind & kinds) || job.index < 0 || job.index > MAX_JOB_INDEX) {
            CGameLog::error("Saved production queue: job %d of kind %d", int(job.index), int(job.kind));
            return false;
        }
        queue.push_back(job);
    }
    EntityResearch* research = nullptr;
    stream >> research;
    if (stream.HasError()) {
        // The object may already exist when the error shows, and no member owns it yet.
        delete research;
        return false;
    }
    m_jobTime = jobTime;
    m_timeLeft = timeLeft;
    m_player = player;
    m_kinds = kinds;
    m_queue.swap(queue);
    // The old research is deleted only now, when nothing can fail any more; from here on this
    // action owns the loaded one.
    delete m_research;
    m_research = research;
    return true;
}

// The research object is not in the entity's action list but owned here, so the call has to be
// passed on to it. A queue for units alone has none.
void ActionTrainingResearch::PostLoadResolvePointers(const EntityManager& entities) {
    Action::PostLoadResolvePointers(entities);
    if (m_research)
        m_research->PostLoadResolvePointers(entities);
}
