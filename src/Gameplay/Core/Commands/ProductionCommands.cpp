// The economy's command kinds: queueing and cancelling training and
// research, cancelling a construction, releasing stored workers and selling
// an exhausted gathering building. Training and Research serve the selected
// buildings with the shortest queues first; CancelBuild and Unload give
// their workers back through Spawn, run at once. Build, Repair and
// CancelBuildStart give and take back the construction orders.

#include "Gameplay/Core/Commands/CommandEffects.h"

#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Actions/ActionRepair.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Commands/ShorterQueueTimeP.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Achievement unlocked when the local player sells a building.
const int kSellAchievement = 55;
// A seller gets this much for each worker still inside.
const int kSellPerWorker = 25;
// The share of its cost a cancelled construction gives back.
const float kCancelBuildRefund = 0.75f;

// Sorts the command's selection in place by ShorterQueueTimeP; a repeated
// id stays repeated.
void SortByQueueLength(Command& command, const Game& game, int jobKind) {
    // The sort runs on a copy, and the finished list then replaces the command's ids in one step.
    // Ids whose entity is gone stay in the list and measure 0 ms, so whoever walks it afterwards
    // still has to cope with them.
    std::vector<int> ids = command.Entities().GetIds();
    std::sort(ids.begin(), ids.end(), ShorterQueueTimeP(game, jobKind));
    command.Entities().SetIds(std::move(ids));
}

// Callers about to add a job pass create as true; those that only look at or cancel jobs pass
// false and take null to mean nothing is queued.
ActionTrainingResearch* ProductionQueue(Entity& entity, const Game& game, int jobKind, bool create) {
    return ActionTrainingResearch::From(entity.FindTrainingResearchBehavior(game, jobKind, create));
}

// Index -1 names the result slot, apart from the arguments, which count from 0. A command without
// a result gives null, so handlers test the pointer before they write.
int32_t* ResultInt(Command& command) {
    return command.Params().HasResult() ? command.Params().IntValue(-1) : nullptr;
}

// The worker template of the player's race; -1 without one.
int WorkerTemplate(const Game& game, int playerId) {
    // UNIT_PACKBOT is the reference worker that GetTemplateEquivalent translates to the owner's
    // race. RACE_MARK is masked off first, so the lookup gets the race without that bit. The Unit
    // table is indexed only when its flag is set.
    const GamePlayer* owner = game.GetPlayerById(playerId, true);
    const CGameDatabase* database = game.GetDatabase();
    if (!owner || !database || !CGameDatabase::Unit.flag)
        return -1;
    const UnitProps* worker =
        database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_PACKBOT], owner->race & ~CTechTables::RACE_MARK);
    return worker ? worker->typeId : -1;
}

// Runs Spawn at once for a worker of the owner's race with the health; the
// new worker's id, 0 when none came out.
int SpawnWorker(Game& game, int playerId, const quarn::core::vector3df& at, const quarn::core::vector3df& to,
                int health) {
    const int worker = WorkerTemplate(game, playerId);
    // The commander supplies the command object, so it is filled in here and never deleted.
    // PeerCommandCheck refuses Spawn as player input, which is why it is issued under the
    // game-logic flag.
    Command* spawn = game.m_commander ? game.m_commander->GetStaticCommand("Spawn", Command::FLAG_GAME_LOGIC) : nullptr;
    if (worker < 0 || !spawn) {
        CGameLog::error("No worker to release for player %d", playerId);
        return 0;
    }
    // The slot numbers must match those Spawn reads: 0 the template, 1 the point its search
    // centres on, 2 the first destination, 5 the health. Slots 3, 4 and 6 are not written here.
    if (quarn::core::vector3df* slot = spawn->PositionValue(1))
        *slot = at;
    if (quarn::core::vector3df* slot = spawn->PositionValue(2))
        *slot = to;
    if (int32_t* slot = spawn->IntValue(0))
        *slot = worker;
    // Spawn creates the unit with health 100 and applies this slot only when it is not 0, after
    // the unit's first order has been given.
    if (int32_t* slot = spawn->IntValue(5))
        *slot = health;
    spawn->SetPlayerId(playerId);
    game.m_commander->Execute(*spawn, game.m_time);
    // The result can be read only after Execute: Spawn sets it to 0 on entry and writes the id as
    // one of its last steps, so 0 also covers a search that found no free cell.
    const int32_t* made = ResultInt(*spawn);
    return made ? *made : 0;
}

// Whether the entity is a building whose template lists the item among
// what it trains. The item may come from a peer: nothing else makes units.
bool TrainsItem(const Game& game, const Entity& entity, int item) {
    const CGameDatabase* database = game.GetDatabase();
    if (!database || !entity.m_props || !entity.IsBuilding())
        return false;
    // The product is compared with the rows of this building's own template, and null rows are
    // skipped. Training asks this before it creates or fills a queue.
    for (const TrainingBuildProps* entry : database->Tech().GetTrainingBuildVector(entity.m_props->typeId))
        if (entry && entry->product == item)
            return true;
    return false;
}

// Sell accepts only buildings in this state and Research passes them over, so a building that can
// be sold takes no new research.
bool IsExhaustedGatherer(const Entity& entity) {
    return (entity.IsRefinery() || entity.IsEnergyBuilding()) && !entity.HasAttachedMineral();
}

// Cancels every queued job of the building with its refund, so that a
// building that goes by its owner's will takes nothing paid with it.
void RefundQueuedJobs(Entity& building, const Game& game) {
    for (int kind : {ActionTrainingResearch::JOB_RESEARCH, ActionTrainingResearch::JOB_UNIT}) {
        ActionTrainingResearch* queue = ProductionQueue(building, game, kind, false);
        // The loop counts on each removal lowering size(kind). The queue is fetched and searched
        // anew every turn, because a removal changes the list that jobs and job point into.
        while (queue && queue->size(kind) > 0) {
            const ActionTrainingResearch::Queue& jobs = queue->GetQueue();
            // A size above 0 means that a job of this kind is in the list, so the iterator is used
            // without a comparison with end().
            const auto job = std::find_if(jobs.begin(), jobs.end(),
                                          [kind](const ActionTrainingResearch::JOB_TYPE& j) { return j.kind == kind; });
            queue->RemoveFromQueue(job->id, kind);
        }
    }
}

} // namespace

// Slot 0 is the template, slot 1 the count, and each suitable building is asked for the whole
// count: two buildings and a count of 3 make up to 6 requests. Sorting first matters because the
// earlier buildings get their requests in before the player runs short.
void ProductionCommands::Training(Command& command, Game& game) {
    const int32_t* item = command.Params().IntValue(0);
    const int32_t* count = command.Params().IntValue(1);
    if (!item || !count)
        return;
    SortByQueueLength(command, game, ActionTrainingResearch::JOB_UNIT);
    bool refused = false;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (!TrainsItem(game, *entity, *item)) {
            // Logged once per command, however many selected buildings lack the item; the walk
            // still goes on to the others.
            if (!refused)
                CGameLog::error("Training of player %d refused for entity %d: it does not train template %d",
                                command.GetPlayerId(), entity->GetId(), int(*item));
            refused = true;
            return true;
        }
        if (entity->m_constructionLeft != 0)
            return true;
        ActionTrainingResearch* queue = ProductionQueue(*entity, game, ActionTrainingResearch::JOB_UNIT, true);
        // A refusal stands for the rest of the count (the queue stays full,
        // the limit reached, the player short), and the count may come from
        // a peer: the walk ends at the first one.
        for (int i = 0; queue && i < *count; ++i)
            if (!queue->AddToQueue(*item, ActionTrainingResearch::JOB_UNIT))
                break;
        return true;
    });
}

// Walks the positions itself instead of using WalkSelection, so that an id with no entity can also
// answer false. The result is overwritten as the walk goes on and ends as the last written answer:
// a success followed by a refusal leaves false.
void ProductionCommands::Research(Command& command, Game& game) {
    const int32_t* item = command.Params().IntValue(0);
    if (!item)
        return;
    bool* result = command.Params().HasResult() ? command.Params().BooleanValue(-1) : nullptr;
    SortByQueueLength(command, game, ActionTrainingResearch::JOB_RESEARCH);
    const EntityList& entities = command.Entities();
    const int count = entities.Size();
    for (int position = 0; position < count && game.m_entityManager; ++position) {
        ManagedPtr<Entity> entity = entities.FindEntityAt(*game.m_entityManager, position);
        if (!entity) {
            if (result)
                *result = false;
            continue;
        }
        // Exhausted and unfinished buildings are passed over without touching the result, unlike
        // missing entities, so an earlier answer survives them.
        if (IsExhaustedGatherer(*entity) || entity->m_constructionLeft != 0)
            continue;
        ActionTrainingResearch* queue = ProductionQueue(*entity, game, ActionTrainingResearch::JOB_RESEARCH, true);
        const bool queued = queue && queue->AddToQueue(*item, ActionTrainingResearch::JOB_RESEARCH) != 0;
        if (result)
            *result = queued;
    }
}

namespace {

// Shared by both cancel commands; jobKind picks the queue and the kind of job to remove. Slot 0
// holds the job's id, the same value RefundQueuedJobs takes from a queued job. Every selected
// building is asked, and one without a queue is left alone.
void CancelJob(Command& command, Game& game, int jobKind) {
    const int32_t* item = command.Params().IntValue(0);
    if (!item)
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (ActionTrainingResearch* queue = ProductionQueue(*entity, game, jobKind, false))
            queue->RemoveFromQueue(*item, jobKind);
        return true;
    });
}

} // namespace

void ProductionCommands::CancelTraining(Command& command, Game& game) {
    CancelJob(command, game, ActionTrainingResearch::JOB_UNIT);
}

void ProductionCommands::CancelResearch(Command& command, Game& game) {
    CancelJob(command, game, ActionTrainingResearch::JOB_RESEARCH);
}

// Position, owner and worker health are copied out before DestroyEntity, because the steps after
// it must no longer read the entity. With several sites selected, the result names the worker of
// the last one that had a worker to release.
void ProductionCommands::CancelBuild(Command& command, Game& game) {
    int32_t* result = ResultInt(command);
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // 0 means the building is finished, and a finished building cannot be cancelled.
        if (entity->m_constructionLeft == 0)
            return true;
        const float x = entity->m_position.X, y = entity->m_position.Y;
        const int owner = entity->m_playerId;
        if (GamePlayer* player = game.GetPlayerById(owner, true)) {
            const BuildStatsProps* cost = entity->m_props ? entity->m_props->buildStats : nullptr;
            // Each resource is cut to a whole number separately: a cost of 150 minerals gives
            // 112.5, so 112 come back.
            if (cost)
                player->AddResources(int(float(cost->minerals) * kCancelBuildRefund),
                                     int(float(cost->energy) * kCancelBuildRefund));
        }
        const std::vector<int>& stored = entity->StoredWorkerHealth();
        // Only the first stored worker is released. An empty store gives 0, which ends the work on
        // this building after the refund and the removal.
        const int health = stored.empty() ? 0 : stored.front();
        entity->DestroyEntity(*game.m_entityManager);
        CommandRules::RefreshCommandPanel(game);
        if (health <= 0)
            return true;
        const float z = game.m_terrain ? game.m_terrain->GetGroundUnitZ(x, y) : 0.f;
        // A destination of -1 on all three axes is what Spawn reads as none, so the worker gets no
        // move order from it.
        const int worker = SpawnWorker(game, owner, quarn::core::vector3df(x, y, z),
                                       quarn::core::vector3df(-1.f, -1.f, -1.f), health);
        if (result)
            *result = worker;
        return true;
    });
}

// Releases one worker per building and command, so a building holding three needs three commands
// to empty. Empty buildings are skipped and leave the result as it was.
void ProductionCommands::Unload(Command& command, Game& game) {
    int32_t* result = ResultInt(command);
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        std::vector<int>& stored = entity->StoredWorkerHealth();
        if (stored.empty())
            return true;
        const int health = stored.front();
        stored.erase(stored.begin());
        // The rally point is passed as the destination, so Spawn sends the worker there with a
        // Move unless a rally entity is set.
        const int worker = SpawnWorker(game, entity->m_playerId, entity->m_position, entity->m_rallyPoint, health);
        if (result)
            *result = worker;
        return true;
    });
}

// Queued jobs are refunded first, then the price is paid, and the building is destroyed last,
// since both payments read its queue, cost and stored workers.
void ProductionCommands::Sell(Command& command, Game& game) {
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (!IsExhaustedGatherer(*entity))
            return true;
        GamePlayer* player = game.GetPlayerById(entity->m_playerId, true);
        // The achievement belongs to this device's player, so a sale by anyone else does not
        // unlock it.
        if (player && player->id == game.m_mainPlayerId && game.m_level)
            game.m_level->ActivateAchievement(kSellAchievement);
        RefundQueuedJobs(*entity, game);
        if (player) {
            const BuildStatsProps* cost = entity->m_props ? entity->m_props->buildStats : nullptr;
            const int workers = (int)entity->StoredWorkerHealth().size();
            // Stored workers are paid for, not released, and halves round down: two workers in a
            // building that cost 125 minerals and 75 energy bring 50 + 62 = 112 minerals and 37
            // energy.
            const int minerals = kSellPerWorker * workers + (cost ? cost->minerals / 2 : 0);
            player->AddResources(minerals, cost ? cost->energy / 2 : 0);
        }
        entity->DestroyEntity(*game.m_entityManager);
        return true;
    });
}

// Slot 0 is the template and slot 1 the site. Both are checked before the selection is walked, so
// a refusal here leaves every worker's current orders untouched.
void ProductionCommands::Build(Command& command, Game& game) {
    const int32_t* templateSlot = command.Params().IntValue(0);
    const quarn::core::vector3df* site = command.Params().PositionValue(1);
    if (!templateSlot || !site)
        return;
    // The template may come from a peer: only a building is put up.
    const UnitProps* building = game.GetDatabase() ? game.GetDatabase()->FindTemplate(*templateSlot) : nullptr;
    if (!building || !CCommandTables::IsInCategory(*building, CATEGORY_BUILDING)) {
        CGameLog::error("Build of player %d refused: template %d is no building", command.GetPlayerId(),
                        int(*templateSlot));
        return;
    }
    // Without a terrain no site can be checked, so that case is refused as well.
    if (!game.m_terrain || !game.m_terrain->IsPointInMap(site->X, site->Y)) {
        CGameLog::error("Build of player %d refused: the site (%g, %g) is off the map", command.GetPlayerId(),
                        double(site->X), double(site->Y));
        return;
    }
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // Other units are passed over until the first worker is met; that worker decides the whole
        // command, since both outcomes below end the walk.
        if (!entity->IsWorker())
            return true;
        // A worker puts up its own race's buildings only.
        if (!entity->m_props || entity->m_props->race != building->race) {
            CGameLog::error("Build of player %d refused: worker %d of race %d cannot build template %d of race %d",
                            command.GetPlayerId(), entity->GetId(), entity->m_props ? int(entity->m_props->race) : 0,
                            int(building->typeId), int(building->race));
            return false;
        }
        ActionBuildLockUnit* order =
            new ActionBuildLockUnit(quarn::core::vector2df(site->X, site->Y), building->typeId);
        // The reset must come before the push, or it would clear the new order too. Start follows
        // once the entity holds the order.
        entity->ResetActions();
        entity->PushAction(order);
        order->Start();
        if (CommandRules::IsLocal(command, game) && game.m_level)
            game.m_level->PlaySoundEvent("Build", quarn::core::vector3df(site->X, site->Y, entity->m_position.Z), false);
        // The first worker alone goes.
        return false;
    });
}

// The target is looked up once, and every unit that qualifies gets an order of its own for it. An
// id that names no entity, or something other than a building, ends the command with no orders
// changed.
void ProductionCommands::Repair(Command& command, Game& game) {
    const int32_t* buildingId = command.Params().IntValue(0);
    if (!buildingId)
        return;
    const ManagedPtr<Entity> building = Command::FindEntityById(game, *buildingId);
    if (!building || !building->IsBuilding())
        return;
    const bool local = CommandRules::IsLocal(command, game);
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // Units repair only buildings of their own player, and a building in the selection is
        // never sent to repair itself.
        if (entity->m_playerId != building->m_playerId || entity->m_id == building->m_id)
            return true;
        if (local && game.m_level)
            game.m_level->PlayCommandSound("Command", entity->m_id);
        ActionRepair* order = new ActionRepair(building);
        entity->ResetActions();
        entity->PushAction(order);
        order->Start();
        return true;
    });
}

// Entities without a build order yield null and are skipped, so the selection may mix workers with
// anything else.
void ProductionCommands::CancelBuildStart(Command& command, Game& game) {
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        // The worker's other orders stay.
        if (ActionBuildLockUnit* order = ActionBuildLockUnit::Of(*entity))
            order->DestroyTargetBuilding();
        return true;
    });
}
