/*
 * Walks a worker to a building site and puts the building up there. Start checks the route, takes
 * the cost and creates the walk as m_subAction; Run watches the site during the walk, checks it
 * again on arrival and lets HandOver spawn the building. FLAG_OVER means that no cost is left to
 * give back: it is set when nothing was paid, when the cost was refunded and when the building
 * stands. DestroyTargetBuilding refunds only while the flag is clear, so a new way out of the
 * order has to keep to that rule. The see-through placeholder belongs to the order and goes back
 * to the match host when it is released.
 */
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"

#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/ActionSelfConstruct.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using quarn::core::vector2df;
using quarn::core::vector3df;

// The saved placeholder owner of an order without a placeholder.
const int kNoPlaceholder = -1;

// The range test comes first because playerId indexes the executor array.
bool IsComputerPlayer(const Game& game, int playerId) {
    return playerId >= 0 && playerId < Game::AI_SLOTS && game.m_aiExecutors[playerId] != nullptr;
}

float DistanceSq(const Entity& e, const vector2df& to) {
    const float dx = e.m_position.X - to.X, dy = e.m_position.Y - to.Y;
    return dx * dx + dy * dy;
}

} // namespace

ActionBuildLockUnit::ActionBuildLockUnit()
    : m_templateId(0), m_flags(0), m_placeholder(nullptr), m_placeholderPlayer(kNoPlaceholder) {}

ActionBuildLockUnit::ActionBuildLockUnit(const vector2df& site, int templateId)
    : m_templateId(templateId), m_flags(0), m_placeholder(nullptr), m_placeholderPlayer(kNoPlaceholder) {
    m_point = site;
}

// Gives back the placeholder only. A refund has to be asked for through DestroyTargetBuilding
// while the order still exists.
ActionBuildLockUnit::~ActionBuildLockUnit() { ReleaseTargetGameObject(); }

// Null when the worker has no action of this type, or when the one found is of another class.
ActionBuildLockUnit* ActionBuildLockUnit::Of(const Entity& worker) {
    // A host may stand in its own action of the type.
    return dynamic_cast<ActionBuildLockUnit*>(worker.FindActionByType(ACTION_BUILD));
}

// Null without a match or a database, or when the lookup finds nothing; the callers test for it.
const UnitProps* ActionBuildLockUnit::Template() const {
    const Game* game = Match();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    return database ? database->FindTemplate(m_templateId) : nullptr;
}

// The route is checked before the cost is taken, and the cost is taken before the walk is made.
// Each failure on the way sets FLAG_OVER, so the next Run ends the order without a refund.
void ActionBuildLockUnit::Start() {
    Entity* worker = m_entity.get();
    Game* game = Match();
    const UnitProps* building = Template();
    if (!worker || !game || !game->m_terrain || !game->m_entityManager || !building ||
        !game->m_terrain->IsPointInMap(m_point.X, m_point.Y)) {
        CGameLog::error("Build order of template %d at (%g, %g) cannot start", m_templateId, double(m_point.X),
                        double(m_point.Y));
        m_flags |= FLAG_OVER;
        return;
    }
    Terrain& terrain = *game->m_terrain;
    const int owner = worker->m_playerId;
    // Starts as the site itself, so the value is usable even if the call below leaves it alone.
    vector2df nextToSite = m_point;
    terrain.GetClosestPositionPosXY(m_entity, m_point.X, m_point.Y, nextToSite);
    int fromX = 0, fromY = 0, toX = 0, toY = 0;
    terrain.GetCoordFromPos(worker->m_position.X, worker->m_position.Y, fromX, fromY);
    terrain.GetCoordFromPos(nextToSite.X, nextToSite.Y, toX, toY);

    // A refinery's walk may end on its mineral field, an energy building's
    // on its source: their tiles count as free for the estimate.
    const bool gathering = CCommandTables::IsInCategory(*building, CATEGORY_GATHERING_BUILDING);
    const bool energy = !gathering && CCommandTables::IsInCategory(*building, CATEGORY_ENERGY_BUILDING);
    if (gathering || energy) {
        // The burn alters the terrain's matrix for the estimate alone. RestoreMatrix has to follow
        // before any return, or the freed tiles would stay free for the rest of the match.
        terrain.SaveMatrix();
        if (gathering)
            terrain.BurnResources(*game->m_entityManager, false);
        else
            terrain.BurnEnergy(*game->m_entityManager, false);
    }
    const int steps = terrain.EstimateTripSteps(worker->GetPos2D(), nextToSite);
    if (gathering || energy)
        terrain.RestoreMatrix();
    // A walk left from an earlier Start is dropped, so starting the order twice leaks nothing.
    delete m_subAction;
    m_subAction = nullptr;
    // Zero steps means either no route or no need to walk, and the tiles tell the two apart. A
    // worker on tile (10, 4) with its goal on (10, 4) goes on; with the goal on (12, 4) the order
    // is over.
    if (steps == 0 && (fromX != toX || fromY != toY)) {
        // Nothing paid, nothing shown.
        m_target = ManagedPtr<Entity>();
        m_flags |= FLAG_OVER;
        return;
    }

    GamePlayer* player = game->GetPlayerById(owner, true);
    const BuildStatsProps* cost = building->buildStats;
    // A template without build stats costs nothing, but the player must still exist.
    const bool paid = player && (!cost || player->SubstractFromResources(cost->minerals, cost->energy, cost->supply));
    if (!paid) {
        CGameLog::warning("Should only reach this code after it has enough money to build!");
        // Unpaid, the order must neither raise the building nor refund it.
        m_flags |= FLAG_OVER;
        return;
    }

    const vector2df to = WalkTarget(*game, *building);
    ActionGoTo* walk = new ActionGoTo;
    // Attached before Start, so that the walk already has its owner when it is given the goal.
    walk->AttachToEntity(m_entity);
    m_subAction = walk;
    walk->Start(to.X, to.Y);

    // The placeholder is a local matter: only the device whose main player gave the order shows
    // it.
    if (owner == game->m_mainPlayerId)
        ShowPlaceholder(*game, owner);
}

// Picks where the worker stops. A gathering building takes a resource field closer than
// FIELD_REACH to the site, and with several in reach the last one in the list wins. An energy
// building takes the nearest source at whatever distance, the earlier one on a tie. Other
// buildings use the site itself.
vector2df ActionBuildLockUnit::WalkTarget(Game& game, const UnitProps& building) const {
    const EntityManager& entities = *game.m_entityManager;
    ManagedPtr<Entity> source;
    if (CCommandTables::IsInCategory(building, CATEGORY_GATHERING_BUILDING)) {
        // Squared here because DistanceSq returns squared distances, which spares a square root
        // for each field.
        const float reachSq = float(FIELD_REACH) * float(FIELD_REACH);
        for (const ManagedPtr<Entity>& field : entities.GetResources())
            if (field && DistanceSq(*field, m_point) < reachSq)
                source = field;
    } else if (CCommandTables::IsInCategory(building, CATEGORY_ENERGY_BUILDING)) {
        // The 0 is never compared with a distance: while source is empty the first candidate is
        // taken as it is, and best is set along with it.
        float best = 0.f;
        for (const ManagedPtr<Entity>& candidate : entities.GetEnergyResources()) {
            if (!candidate)
                continue;
            const float d = DistanceSq(*candidate, m_point);
            if (!source || d < best) {
                source = candidate;
                best = d;
            }
        }
    }
    // Without a source near the site the worker walks to the site itself,
    // where the footprint check on arrival decides.
    vector2df to = m_point;
    if (source)
        game.m_terrain->GetClosestPosition(m_entity, source, to);
    return to;
}

// Describes the object at the site for both the placeholder and the real building, so that the two
// match in place, height, scale and rotation. Off the map the height stays 0; without a template
// the unique id is 0 and the scale 1.
void ActionBuildLockUnit::PopulateTargetTemplate(CTemplateNONE& objectTemplate, int playerId) const {
    using namespace ComponentField;
    const Game* game = Match();
    const UnitProps* building = Template();
    float z = 0.f;
    if (game && game->m_terrain && game->m_terrain->IsPointInMap(m_point.X, m_point.Y)) {
        int tx = 0, ty = 0;
        game->m_terrain->GetCoordFromPos(m_point.X, m_point.Y, tx, ty);
        z = game->m_terrain->heightFromCoord(tx, ty);
    }
    objectTemplate =
        CTemplateNONE::ForEntity(0, vector3df(m_point.X, m_point.Y, z), playerId, building ? building->uniqueId : 0);
    const float scale = building ? building->modelScale : 1.f;
    for (int axis = 0; axis < 3; ++axis) {
        objectTemplate.base.SetFloat(BASE_ROTATION + axis, 0.f);
        objectTemplate.base.SetFloat(BASE_SCALE + axis, scale);
    }
    objectTemplate.base.SetBool(BASE_VISIBLE, true);
    // HandOver lowers this to 1 once the real building starts its construction.
    objectTemplate.entityProps.SetFloat(ENTITY_HEALTH, 100.f);
}

// Does nothing while a placeholder is already up, so a caller that wants a new one must release
// the old one first.
void ActionBuildLockUnit::ShowPlaceholder(Game& game, int playerId) {
    IMatchHost* host = game.m_level;
    if (!host || m_placeholder)
        return;
    CTemplateNONE objectTemplate;
    PopulateTargetTemplate(objectTemplate, playerId);
    CGameObject* object = host->SpawnGfxObject(objectTemplate, false);
    if (!object)
        return;
    m_placeholder = object;
    m_placeholderPlayer = playerId;
    host->UseGfxIndependent(object, playerId);
    object->InitComponentBase(&objectTemplate.base, false);
    // The template is ours and goes with this call.
    object->ClearBaseTemplate();
    object->PlayAnimationForce("idle");
    object->SetCurrentAnimationLoop(true);
    const quarn::u8 tint[4] = {255, 255, 255, PLACEHOLDER_ALPHA};
    host->MakeObjectTransparent(object, tint, 0, false);
}

// The pointer is cleared before the object is given back, which makes a second call harmless.
// Without a host the order merely forgets the object. The transparency is undone before the object
// is freed.
void ActionBuildLockUnit::ReleaseTargetGameObject() {
    CGameObject* object = m_placeholder;
    if (!object)
        return;
    m_placeholder = nullptr;
    m_placeholderPlayer = kNoPlaceholder;
    const Game* game = Match();
    IMatchHost* host = game ? game->m_level : nullptr;
    if (!host)
        return;
    host->RestoreObjectTransparent(object);
    host->FreeGfx(object, true, true);
}

// Cancels the order and may be called repeatedly: the placeholder goes in any case, but the refund
// comes once. With a cost of 100 minerals and 50 energy the first call adds both back, and a
// second one stops at FLAG_OVER.
void ActionBuildLockUnit::DestroyTargetBuilding() {
    ReleaseTargetGameObject();
    if (m_flags & FLAG_OVER)
        return;
    m_flags |= FLAG_OVER;
    const Entity* worker = m_entity.get();
    Game* game = Match();
    const UnitProps* building = Template();
    GamePlayer* player = worker && game ? game->GetPlayerById(worker->m_playerId, true) : nullptr;
    if (player && building && building->buildStats)
        player->AddResources(building->buildStats->minerals, building->buildStats->energy);
}

// Tells whether the building's footprint fits around m_point. With useFog false the answer does
// not depend on what this device's player can see. The caller has already checked that the match
// has a terrain.
bool ActionBuildLockUnit::IsSiteFree(Game& game, const UnitProps& building, bool useFog) const {
    Terrain& terrain = *game.m_terrain;
    const float half = building.footprint * float(FOOTPRINT_TO_HALF_SIZE);
    // A footprint wider than the map (bad data) fits nowhere.
    const float widest = float(std::max(terrain.GetWidth(), terrain.GetHeight()) * Entity::TILE_SIZE);
    // Written as a negated range so that a footprint that is not a number is refused too. It also
    // keeps the casts to int below within range.
    if (!(half >= 0.f && half <= widest)) {
        CGameLog::error("Build order: template %d has a footprint of %g tiles", m_templateId,
                        double(building.footprint));
        return false;
    }
    vector3df at(m_point.X, m_point.Y, 0.f);
    int rect[4] = {0, 0, 0, 0};
    terrain.GetEntityRect(at, rect, int(half), int(half));
    // Both ends of the rectangle belong to it: tiles 10 to 12 make 3 columns, hence the + 1.
    const int columns = rect[2] - rect[0] + 1, rows = rect[3] - rect[1] + 1;
    // An empty or oversized rectangle would give the table a useless or huge size, so it is
    // refused before the allocation.
    if (columns <= 0 || rows <= 0 || columns > terrain.GetWidth() || rows > terrain.GetHeight())
        return false;
    // One zeroed cell per tile of the rectangle. The terrain gets a bare pointer without a length,
    // so the size must follow from the same rect that is passed with it.
    std::vector<int> table(size_t(columns) * size_t(rows), 0);
    const Entity* worker = m_entity.get();
    return terrain.UpdateCollisionTable(game, table.data(), rect, building.categoryMask, useFog,
                                        worker ? worker->m_playerId : -1);
}

// False only when a computer player's order was cancelled here. A blocked site of the local player
// still returns true: the worker walks on until the cancel command takes effect. Needs a live
// worker, which Run has checked.
bool ActionBuildLockUnit::CheckSiteWhileWalking(Game& game, const UnitProps& building) {
    const Entity* worker = m_entity.get();
    const int owner = worker->m_playerId;
    const bool local = owner == game.m_mainPlayerId;
    const bool computer = IsComputerPlayer(game, owner);
    const bool replaying = game.m_replay && game.m_replay->IsPlayingBack();
    // Other players' orders notice a blocked site only on arrival.
    if (!computer && !(local && !replaying))
        return true;
    // A computer player runs on every peer alike, so it sees the site as it
    // is, never through this device's fog: on the peer whose main player it
    // is, the fog hides what the others see.
    if (IsSiteFree(game, building, !computer))
        return true;
    if (computer) {
        DestroyTargetBuilding();
        return false;
    }
    // The local player's cancel goes through the commander like its own
    // input, so that every peer and the replay see it.
    if (!(m_flags & FLAG_CANCEL_REQUESTED) && game.m_commander) {
        if (Command* cancel = game.m_commander->GetStaticCommand("CancelBuildStart", Command::FLAG_LOCAL_INPUT)) {
            cancel->SetPlayerId(owner);
            cancel->Entities().AddEntity(worker->m_id);
            game.m_commander->Input(*cancel, true);
        }
        // Set even when no command was found, so the request is made once per order and not on
        // each tick. It is part of m_flags and so survives a save.
        m_flags |= FLAG_CANCEL_REQUESTED;
    }
    return true;
}

// Each tick goes through the same order: an order that is over ends, missing parts cancel it, the
// site is checked, and then the walk advances. When the walk is done, the arrival check and
// HandOver follow in the same tick.
int ActionBuildLockUnit::Run(quarn::u32 dt) {
    if (m_flags & FLAG_OVER)
        return End(dt);
    Game* game = Match();
    const UnitProps* building = Template();
    if (!m_entity || !game || !game->m_terrain || !game->m_entityManager || !building) {
        DestroyTargetBuilding();
        return End(dt);
    }
    if (!CheckSiteWhileWalking(*game, *building))
        return End(dt);
    if (m_subAction) {
        // Only the end of the walk counts here, not where it ended; from then on the footprint
        // check alone decides.
        if (m_subAction->Run(dt) != E_RESULT_DONE)
            return E_RESULT_RUNNING;
        delete m_subAction;
        m_subAction = nullptr;
    }
    // Checked without fog, so that every peer reaches the same answer on whether the building goes
    // up.
    if (!IsSiteFree(*game, *building, false)) {
        DestroyTargetBuilding();
        return End(dt);
    }
    return HandOver(*game, *building, dt);
}

// Turns the paid order into a building. The result is E_RESULT_DESTROY once construction has begun
// or in god mode, and that of End when the spawn fails or the build time is 0. Run has checked the
// worker, the terrain and the manager beforehand.
int ActionBuildLockUnit::HandOver(Game& game, const UnitProps& building, quarn::u32 dt) {
    Entity* worker = m_entity.get();
    EntityManager& manager = *game.m_entityManager;
    IMatchHost* host = game.m_level;
    const int owner = worker->m_playerId;
    // Released first, so that the placeholder and the real building never stand on the site
    // together.
    ReleaseTargetGameObject();
    CTemplateNONE objectTemplate;
    PopulateTargetTemplate(objectTemplate, owner);
    const ManagedPtr<Entity> made = game.SpawnEntityWithGfx(&objectTemplate);
    Entity* site = made.get();
    if (!site) {
        CGameLog::error("Build order: template %d made no building", m_templateId);
        // FLAG_OVER is still clear at this point, so this call refunds the cost.
        DestroyTargetBuilding();
        return End(dt);
    }
    // The cost now stands on the map as the building.
    m_flags |= FLAG_OVER;
    m_target = made;
    site->SetPlayer(manager, owner, true);
    // God mode leaves before the construction is set up, so the building gets no build time and
    // keeps its spawn health.
    if (host && host->IsGodMode())
        return E_RESULT_DESTROY;

    const int buildTime = building.buildStats ? building.buildStats->buildTime : 0;
    site->m_constructionLeft = buildTime;
    site->SetAnim(manager, ANIM_CONSTRUCTION, true, true, true);
    site->m_health = 1.f;
    if (buildTime == 0)
        return End(dt);

    if (host) {
        // The local player hears the command sound; another player's building is heard only if its
        // worker is visible here.
        if (owner == game.m_mainPlayerId) {
            host->PlayCommandSound("Selection", worker->m_id);
        } else if (worker->m_visible) {
            const GamePlayer* player = game.GetPlayerById(owner, true);
            const CGameDatabase* database = game.GetDatabase();
            // The mark bit is masked out of the race value, since the table is looked up by the
            // plain race.
            const RaceProps* race =
                player && database ? database->Tech().GetRace(player->race & ~CTechTables::RACE_MARK) : nullptr;
            if (race && race->name) {
                char sound[128];
                // A race named "abc" plays "sfx_abc_building"; a longer name is cut to fit the
                // buffer.
                std::snprintf(sound, sizeof(sound), "sfx_%s_building", race->name);
                host->PlaySoundEvent(sound, worker->m_position, false);
            }
        }
    }
    site->PushBehavior(new ActionSelfConstruct);
    // The worker's health is recorded with the site, cut to a whole number: 37.8 is kept as 37.
    site->StoredWorkerHealth().push_back(int(worker->m_health));
    const EntityList* selection = game.m_selection ? game.m_selection->GetCurrentSelection() : nullptr;
    if (host && selection && selection->IsEntityInList(worker->m_id))
        host->UpdateSelectionButtons();
    // Returns without End, so the worker's two AI words are not reset on this path.
    return E_RESULT_DESTROY;
}

int ActionBuildLockUnit::End(quarn::u32) {
    if (Entity* worker = m_entity.get()) {
        worker->m_aiWord1 = 0;
        worker->m_aiWord2 = 0;
    }
    return E_RESULT_DONE;
}

// An order that is over adds nothing, so a building already standing or cancelled is not counted
// as still to be made.
void ActionBuildLockUnit::AppendTemplatesToMake(std::vector<int>& templates) const {
    if (!(m_flags & FLAG_OVER))
        templates.push_back(m_templateId);
}

// The placeholder is left out because it differs between peers: Start shows it only to the main
// player.
void ActionBuildLockUnit::VisitState(IStateSink& sink) const {
    sink.Int("templateId", m_templateId);
    sink.Int("flags", m_flags);
}

void ActionBuildLockUnit::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    // The object itself cannot be saved, so its player stands for it, and -1 means there was none.
    const quarn::s32 placeholderOwner = m_placeholder ? m_placeholderPlayer : kNoPlaceholder;
    stream << quarn::s32(m_templateId) << quarn::u32(m_flags) << placeholderOwner;
}

bool ActionBuildLockUnit::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 templateId = 0, placeholderOwner = kNoPlaceholder;
    quarn::u32 flags = 0;
    stream >> templateId >> flags >> placeholderOwner;
    if (stream.HasError())
        return false;
    m_templateId = templateId;
    m_flags = flags;
    // Comes before ShowPlaceholder, which would otherwise keep the old object. The template id
    // must be set by then too, as the new object is built from it.
    ReleaseTargetGameObject();
    // The owner comes from the file: only a player of the match gets one.
    Game* game = Match();
    if (placeholderOwner != kNoPlaceholder && game && game->GetPlayerById(placeholderOwner, true))
        ShowPlaceholder(*game, placeholderOwner);
    return true;
}
