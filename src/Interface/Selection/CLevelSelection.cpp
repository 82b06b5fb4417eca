// A tap, as the controller hands it over: the selection manager records the
// touch kind, the pick casts the tap's ray and its tolerance rays against
// the visible entities (the boxes of their scene nodes, or of a "sel_box"
// node shown for the pick and hidden again, where the model has one), and the manager's verdict (selected,
// removed, ground, target) decides what the cursor's mode does with it. In
// the default mode the selection's command events filed under the tap's
// flags become commands sent through the commander, so that a ground tap
// with own units selected is their move order and an enemy tap their
// attack. A replay playing back selects nothing.
#include "Interface/Selection/CLevelSelection.h"

#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Selection/CSelectionSceneNode.h"
#include "Interface/Selection/SelectionManager.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Commands/CommandParamList.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using quarn::core::aabbox3df;
using quarn::core::line3df;
using quarn::core::position2di;
using quarn::core::rect;
using quarn::core::vector3df;

namespace {
// FocusNodeForSelection compares only these bits of the tap's flags with the single and double tap
// values. dispatchEvents searches with the manager's whole flag word, so bits outside the mask
// still take part in choosing the command.
const unsigned int MODE_MASK = 0xF00;
// Parameter type codes of the commands a tap fills.
const uint8_t PARAM_ENTITY = 3;
const uint8_t PARAM_POSITION = 5;
// The smallest half edge of an entity's pick box.
const float MIN_HALF_BOX = 50.f;

// What the local player sees: an entity drawn by a game object as the
// level shows it (in the camera's window and out of the fog of war), one
// without by its place.
bool visible(const Entity& e) {
    // An entity marked hidden is rejected before the level is asked. Without a level there is
    // nothing to test against, and an entity that isn't hidden counts as visible.
    const CLevel* level = CLevel::m_instance;
    if (e.m_hidden)
        return false;
    if (!level)
        return true;
    if (const CGameObject* object = level->EntityToObj(e.GetId()))
        return level->CheckVisible(object);
    return level->CheckVisibleInTerrain(e.m_position.X, e.m_position.Y);
}

// Finds the slot that receives the tapped entity's id. A parameter of the entity type wins. The
// result is -1 when no slot fits, so callers test it before they write through IntValue.
int firstEntityParam(Command& command) {
    const int slot = command.Params().FindParamByType(PARAM_ENTITY);
    if (slot >= 0)
        return slot;
    // Fallback for commands without an entity-typed parameter: the first slot that both yields an
    // int pointer and is stored as an int. With a position in slot 0 and a plain int in slot 1,
    // the answer is 1.
    for (int i = 0; i < command.Params().GetParamCount(); ++i)
        if (command.IntValue(i) && command.Params().GetSlot(i) &&
            CommandParamList::GetStorage(command.Params().GetSlot(i)->type) == CommandParamList::STORAGE_INT)
            return i;
    return -1;
}
} // namespace

const char* const CLevelSelection::MarkerTexture = "Selections_white.tga";
const char* const CLevelSelection::MarkerSheet = "Selections.bsprite";

CLevelSelection::CLevelSelection() {}

CLevelSelection::~CLevelSelection() { DetachMarkers(); }

// Can be called with no node, which makes it a no-op, so the destructor and a driver change share
// it. The node leaves its parent before this class drops its own reference. The blink times and
// tick marks go too, so a new node starts without them.
void CLevelSelection::DetachMarkers() {
    if (!m_markers)
        return;
    if (m_markers->getParent())
        m_markers->remove();
    m_markers->drop();
    m_markers = nullptr;
    m_markersDriver = nullptr;
    m_blinkStarts.clear();
    m_tickMarks.clear();
}

// Stores whether the entity was selected when it was marked. UpdateMarkers compares that with the
// selection at drawing time to tell a deselected entity from one that was marked without being
// selected.
void CLevelSelection::MarkEntity(int entityId) {
    const SelectionManager* manager = Manager();
    const EntityList* current = manager ? manager->GetCurrentSelection() : nullptr;
    m_tickMarks.push_back({entityId, current && current->IsEntityInList(entityId)});
}

// The module order decides the UV index, so it must match the index that MarkerSize returns.
// Without the sprite manager or the sheet the node simply gets no rectangles. A module at U 64
// with width 32 becomes the span 64 to 96, measured against MARKER_TEXTURE_SIDE.
void CLevelSelection::addMarkerRings(CSelectionSceneNode& node) {
    // Module i of the sheet becomes UV rectangle i + 1 (0 is the whole
    // texture); the sheet is only read for its rectangles.
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites || sprites->LoadSprite(MarkerSheet, MarkerTexture, false) != CSpriteManager::ER_LOADED)
        return;
    if (const CSprite* sheet = sprites->GetSprite(MarkerSheet))
        for (int m = 0; m < sheet->GetModuleCount(); ++m)
            node.AddTextureUV(sheet->GetModuleU1(m), sheet->GetModuleV1(m),
                              sheet->GetModuleU1(m) + sheet->GetModuleWidth(m),
                              sheet->GetModuleV1(m) + sheet->GetModuleHeight(m), MARKER_TEXTURE_SIDE,
                              MARKER_TEXTURE_SIDE);
    sprites->UnloadSprite(MarkerSheet);
}

// Refills the marker node from scratch on each call: the node is made or moved under the parent,
// its items are cleared, the blink times are brought up to date, and then each tick mark adds an
// item. If the game or its entity manager is missing, the node stays attached but empty.
void CLevelSelection::UpdateMarkers(quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver, int nowMs) {
    if (!parent || !driver)
        return;
    // A node is made for one driver: another one (a new device) gets a new node.
    if (m_markers && m_markersDriver != driver)
        DetachMarkers();
    // Texture, rectangles and ground callback are set once per node. Later calls skip this block
    // and only refill the items.
    if (!m_markers) {
        m_markersDriver = driver;
        m_markers = new CSelectionSceneNode(driver);
        quarn::video::CTextureManager* textures = driver->getTextureManager();
        m_markers->InitNode(textures ? textures->getTexture(MarkerTexture)
                                     : boost::intrusive_ptr<quarn::video::ITexture>());
        addMarkerRings(*m_markers);
        m_markers->SetGroundNormal([](float x, float y) {
            Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr;
            if (!terrain)
                return vector3df(0.f, 0.f, 1.f);
            // The height is not used. The query is made because GetLastNormal takes no position
            // and answers for the point asked about last, so the two calls must stay together and
            // in this order.
            terrain->GetGroundUnitZ(x, y);
            return terrain->GetLastNormal();
        });
    }
    // A change of parent detaches the node from the old one first, so that it never hangs under
    // two parents.
    if (m_markers->getParent() != parent) {
        if (m_markers->getParent())
            m_markers->remove();
        parent->addChild(m_markers);
    }
    m_markers->ResetSelectionItems();
    m_markers->SetFrameTime(nowMs);
    const SelectionManager* manager = Manager();
    const Game* game = Game::s_game;
    const EntityList* current = manager ? manager->GetCurrentSelection() : nullptr;
    // Builds the new table of selection times beside the old one. An id selected at 1000 keeps
    // 1000 at 1500; if it is let go and selected again at 2000, it gets 2000, because the swap
    // below discards ids that have left the selection. No selection at all empties the table.
    std::map<int, int> selectedAt;
    if (current)
        for (int id : current->GetIds()) {
            const auto seen = m_blinkStarts.find(id);
            selectedAt[id] = seen == m_blinkStarts.end() ? nowMs : seen->second;
        }
    m_blinkStarts.swap(selectedAt);
    if (!game || !game->m_entityManager)
        return;
    for (const STickMark& mark : m_tickMarks) {
        // Marks hold ids, not entities, so one that died since it was marked is looked up here and
        // skipped.
        const ManagedPtr<Entity> e = game->m_entityManager->FindEntity(mark.entityId);
        if (!e || !e->m_props)
            continue;
        const auto selected = m_blinkStarts.find(mark.entityId);
        // Let go of since the tick: its marker goes now, not a tick later.
        if (mark.selected && selected == m_blinkStarts.end())
            continue;
        // An entity told to blink (the target of a follow order) blinks anew.
        int blinkStart = int(e->m_blinkStart);
        // The later start wins: selected at 1000 and told to blink at 1400 gives 1400. A marked
        // entity that isn't selected uses its own blink start alone.
        if (selected != m_blinkStarts.end())
            blinkStart = std::max(selected->second, blinkStart);
        addMarker(*game, *e, blinkStart);
    }
}

void CLevelSelection::addMarker(const Game& game, const Entity& e, int blinkStart) {
    const GamePlayer* local = game.GetMainPlayer();
    // This colour stays for whatever matches neither test below. Ownership is tested first.
    // Resources, objectives, energy resources and entities with attackable props keep it even when
    // their player is an enemy.
    quarn::video::SColor colour(0, 255, 255, 255);
    if (e.m_playerId == game.m_mainPlayerId)
        colour = quarn::video::SColor(0, 255, 0, 255);
    else if (!e.IsResource() && !e.IsObjective() && !e.IsAttackableProps() && !e.IsEnergyResource() && local &&
             local->IsPlayerEnemy(e.m_playerId))
        colour = quarn::video::SColor(255, 0, 0, 255);
    int uv = 0;
    float size = 0.f;
    // An entity without gfx props is sized from a marker value of 0. MarkerSize fills in both the
    // UV index and the size.
    CSelectionPicker::MarkerSize(e.m_props->gfx ? e.m_props->gfx->markerValue : 0.f, uv, size);
    // This type is recognised by its name, with a null check because strcmp needs a string. It
    // shares the false flag with buildings, and it alone passes 60 instead of 0 as the last
    // argument.
    const bool recon = e.m_props->typeName && std::strcmp(e.m_props->typeName, "VoidChaser_recon") == 0;
    m_markers->AddSelectionItem(e.m_position, colour, uv, size, !e.IsBuilding() && !recon, blinkStart,
                                recon ? 60 : 0);
}

// Looked up anew on each call, so no pointer outlives the game's selection object. The result is
// null without a game or when its selection is of another class, and callers have to check for
// that.
SelectionManager* CLevelSelection::Manager() {
    return Game::s_game ? dynamic_cast<SelectionManager*>(Game::s_game->m_selection) : nullptr;
}

// Both callbacks capture this object, so it must stay alive as long as the manager may call them.
// The manager is returned as a plain new pointer for the caller to own.
SelectionManager* CLevelSelection::CreateSelectionManager(Game& game) {
    SelectionManager* manager = new SelectionManager(game);
    manager->SetGroundPick([this](const line3df& ray, vector3df& out) { return GetTerrainPosition(ray, out, false); });
    manager->SetRepairCursor([this]() { return GetCursorMode() == CURSOR_REPAIR; });
    return manager;
}

// In these modes a tap means a place and not an entity: Candidates returns an empty list and
// ResolveTap leaves the selection's commands unsent.
bool CLevelSelection::IsSelectTargetAreaCursor() const {
    const E_CURSOR cursor = GetCursorMode();
    return cursor == CURSOR_TARGET_AREA || cursor == CURSOR_PLACE_BUILDING;
}

bool CLevelSelection::HasSelection() const {
    const SelectionManager* manager = Manager();
    return manager && manager->GetCurrentSelection() && !manager->GetCurrentSelection()->IsEmpty();
}

// The entity's position is the centre of the box's bottom face, and the box is as high as it is
// wide. A radius of 30 is raised to 50, giving 100 along each edge; a radius of 80 gives 160.
aabbox3df CLevelSelection::entityBox(const Entity& e) {
    const float h = std::max(e.m_radius, MIN_HALF_BOX);
    const vector3df& p = e.m_position;
    return aabbox3df(p.X - h, p.Y - h, p.Z, p.X + h, p.Y + h, p.Z + 2.f * h);
}

// Adds scene nodes to a candidate that already has its box. If the object has no scene node, the
// candidate is left as it was and its root stays unset, which the loops in FocusNodeForSelection
// check for.
void CLevelSelection::fillRoot(CGameObject& object, CSelectionPicker::SCandidate& candidate) const {
    quarn::scene::ISceneNode* root = object.GetSceneNode() ? m_sceneNodeOf(object.GetSceneNode()) : nullptr;
    if (!root)
        return;
    // A model may carry a box of its own for picking, kept hidden.
    IGameObjectNode* selBox = object.SaveNamedNode(CGameObject::NAMED_NODE_NAMES[CGameObject::ESNN_SEL_BOX],
                                                   CGameObject::ESNN_SEL_BOX);
    quarn::scene::ISceneNode* selBoxNode = selBox ? m_sceneNodeOf(selBox) : nullptr;
    // The shadow under the model is no part of what the player taps.
    IGameObjectNode* shadow =
        object.SaveNamedNode(CGameObject::NAMED_NODE_NAMES[CGameObject::ESNN_SHADOW], CGameObject::ESNN_SHADOW);
    candidate.root = selBoxNode ? selBoxNode : root;
    // Set only for a selection box. FocusNodeForSelection relies on it to know which roots to show
    // before the pick and hide afterwards, so an ordinary model root must not carry it.
    candidate.includeHidden = selBoxNode != nullptr;
    candidate.reserved = shadow ? m_sceneNodeOf(shadow) : nullptr;
}

// Lists what a tap may hit. Objectives, resources and energy resources are left out here, so a tap
// on one of them falls through to whatever lies behind it.
std::vector<CSelectionPicker::SCandidate> CLevelSelection::Candidates() const {
    std::vector<CSelectionPicker::SCandidate> candidates;
    const Game* game = Game::s_game;
    if (!game || !game->m_entityManager || IsSelectTargetAreaCursor())
        return candidates;
    const CLevel* level = CLevel::m_instance;
    for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities()) {
        if (!entity || entity->IsObjective() || entity->IsResource() || entity->IsEnergyResource() ||
            !visible(*entity))
            continue;
        const int priority =
            entity->IsBuilding() ? CSelectionPicker::PRIORITY_BUILDING : CSelectionPicker::PRIORITY_UNIT;
        candidates.push_back(CSelectionPicker::SCandidate{entity, priority, entityBox(*entity)});
        // fillRoot calls the node lookup without checking it, so it is tested here. Without a
        // level, a lookup or an object, the candidate has only its box.
        CGameObject* object = level && m_sceneNodeOf ? level->EntityToObj(entity->GetId()) : nullptr;
        if (object)
            fillRoot(*object, candidates.back());
    }
    return candidates;
}

// The ground pick callback is asked first; otherwise the ray is cut with a horizontal plane at one
// of the terrain's bounding heights. On a false result with a terrain present, out still holds the
// ground below the ray's end. Without a terrain this fallback leaves out untouched.
bool CLevelSelection::GetTerrainPosition(const line3df& ray, vector3df& out, bool highest) const {
    if (m_groundPick && m_groundPick(ray, out))
        return true;
    Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr;
    if (!terrain)
        return false;
    const float* b = terrain->GetBounds();
    const float h = highest ? std::max(b[2], b[5]) : std::min(b[2], b[5]);
    const vector3df d = ray.end - ray.start;
    // A nearly level ray would divide by almost zero below, so its end point is used and the call
    // reports no hit.
    if (std::fabs(d.Z) <= 1e-6f) {
        out = vector3df(ray.end.X, ray.end.Y, terrain->GetGroundUnitZ(ray.end.X, ray.end.Y));
        return false;
    }
    // The fraction of the ray at which it reaches height h. From Z 1000 down to Z -1000 with h at
    // 0, r is 0.5 and p is the midpoint.
    const float r = (h - ray.start.Z) / d.Z;
    const vector3df p = ray.start + d * r;
    const float length = d.getLengthSQ();
    // The point lies on the segment only if it is no farther from either end than the segment is
    // long; squared lengths avoid the roots. On a ray of length 100, a point 150 along it gives
    // 22500 against 10000 and is refused, as is one 50 before the start.
    if (length >= p.getDistanceFromSQ(ray.start) && length >= p.getDistanceFromSQ(ray.end)) {
        out = vector3df(p.X, p.Y, terrain->GetGroundUnitZ(p.X, p.Y));
        return true;
    }
    out = vector3df(ray.end.X, ray.end.Y, terrain->GetGroundUnitZ(ray.end.X, ray.end.Y));
    return false;
}

// The flags are stored in the manager before anything is picked, because dispatchEvents reads them
// back as its event key. Flags that are neither a single nor a double tap return 0 without a pick.
int CLevelSelection::FocusNodeForSelection(CPlayerController& controller, const line3df& ray,
                                           const position2di& point, unsigned int mode) {
    SelectionManager* manager = Manager();
    if (!manager)
        return 0;
    manager->SetFlags(mode);
    if ((mode & MODE_MASK) == SelectionManager::FLAG_DOUBLE_TAP)
        return FocusNodeForTypeSelection(controller, ray, point);
    if ((mode & MODE_MASK) != SelectionManager::FLAG_SINGLE_TAP)
        return 0;
    // The tap's own ray must stay first: the overload below hands rays[0] to the manager as the
    // ray of the tap, while the tolerance rays only help to hit an entity.
    std::vector<line3df> rays(1, ray);
    for (const position2di& p : CSelectionPicker::ExtraRayPoints(point, m_touch)) {
        rays.emplace_back();
        controller.GetRayFromScreenCoordinates(p, rays.back());
    }
    return FocusNodeForSelection(rays);
}

// Turns rays into a verdict: collect the candidates, pick one, and let the manager apply it. A
// miss is passed on as a null entity together with the first ray, so the manager can still judge
// it.
int CLevelSelection::FocusNodeForSelection(const std::vector<line3df>& rays) {
    SelectionManager* manager = Manager();
    if (!manager || rays.empty())
        return 0;
    const std::vector<CSelectionPicker::SCandidate> candidates = Candidates();
    // A "sel_box" node is shown while it is picked against and hidden
    // again; every root's transformations are brought up to date first.
    for (const CSelectionPicker::SCandidate& c : candidates)
        if (c.root) {
            if (c.includeHidden)
                c.root->setVisible(true);
            CSelectionPicker::RefreshTransforms(c.root);
        }
    const int best = CSelectionPicker::Pick(candidates, rays);
    // Runs whether or not something was hit, and before the manager acts, so no selection box
    // stays visible after the pick.
    for (const CSelectionPicker::SCandidate& c : candidates)
        if (c.root && c.includeHidden)
            c.root->setVisible(false);
    const ManagedPtr<Entity> entity = best >= 0 ? candidates[size_t(best)].entity : ManagedPtr<Entity>();
    return manager->ApplySelection(entity, entity ? entity->m_position : vector3df(), &rays[0], false, -1);
}

// A double tap first picks as a single tap would, on an emptied selection, to learn which entity
// was meant. If that is one of the local player's, the screen's entities are offered to the
// manager with its type as filter; otherwise the old selection comes back.
int CLevelSelection::FocusNodeForTypeSelection(CPlayerController& controller, const line3df& ray,
                                               const position2di& point) {
    SelectionManager* manager = Manager();
    EntityList* current = manager ? manager->GetCurrentSelection() : nullptr;
    if (!current)
        return 0;
    // This must be a copy: current points at the manager's live list, which the next call empties.
    const EntityList saved = *current;
    manager->ClearSelection();
    std::vector<line3df> rays(1, ray);
    for (const position2di& p : CSelectionPicker::ExtraRayPoints(point, m_touch)) {
        rays.emplace_back();
        controller.GetRayFromScreenCoordinates(p, rays.back());
    }
    const int result = FocusNodeForSelection(rays);
    const Game* game = Game::s_game;
    // The selection was empty before the pick, so exactly one entry now is the tapped entity.
    const ManagedPtr<Entity> picked =
        current->Size() == 1 && game->m_entityManager ? game->m_entityManager->FindEntity(current->At(0))
                                                      : ManagedPtr<Entity>();
    if (result == SelectionManager::RESULT_SELECTED && picked && picked->m_playerId == game->m_mainPlayerId &&
        picked->m_props) {
        // With no active group the new selection starts empty. With one, the saved entries return
        // first and the entities found on the screen are added to them.
        if (manager->GetActiveGroup() < 0)
            manager->ClearSelection();
        else
            *current = saved;
        FocusNodeForSelection(rect<int>(0, 0, m_touch.screenWidth, m_touch.screenHeight), picked->m_props->typeId);
    } else {
        *current = saved;
        RebuildEvents();
    }
    return result;
}

// Tests the projected position of each entity, not its box, so a model that merely reaches into
// the rectangle isn't taken. With an active group the finds are added to the selection; without
// one they replace it.
void CLevelSelection::FocusNodeForSelection(const rect<int>& rectangle, int typeFilter) {
    SelectionManager* manager = Manager();
    Game* game = Game::s_game;
    if (!manager || !game || !game->m_entityManager)
        return;
    // Discards the pending command, with the same call that ends a repair or rally tap that led to
    // nothing.
    game->NewPendingCommand(-1, 0);
    if (manager->GetActiveGroup() < 0)
        manager->ClearSelection();
    // Without a projection no entity can be placed on the screen. The selection may still have
    // been cleared above, so the events are rebuilt in either case.
    if (m_project)
        for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities()) {
            if (!entity || entity->IsObjective() || !visible(*entity))
                continue;
            int x = 0, y = 0;
            if (!m_project(entity->m_position, x, y))
                continue;
            // The edges count as inside. The corners must be in order, since a rectangle dragged
            // backwards and passed as it is would contain nothing.
            if (x >= rectangle.UpperLeftCorner.X && x <= rectangle.LowerRightCorner.X &&
                y >= rectangle.UpperLeftCorner.Y && y <= rectangle.LowerRightCorner.Y)
                manager->ApplySelection(entity, entity->m_position, nullptr, true, typeFilter);
        }
    RebuildEvents();
}

void CLevelSelection::FocusRectangle(const rect<int>& rectangle, bool finished) {
    // Only the released rectangle changes the selection.
    if (finished)
        FocusNodeForSelection(rectangle, -1);
}

// Files each event under its key with the ids of the local player's selected entities that offer
// it. Clearing comes first, so an early return leaves no events from an older selection.
void CLevelSelection::RebuildEvents() {
    m_events.Clear();
    const SelectionManager* manager = Manager();
    const Game* game = Game::s_game;
    const EntityList* current = manager ? manager->GetCurrentSelection() : nullptr;
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    if (!current || !database || !game->m_entityManager)
        return;
    const CCommandTables& tables = database->Commands();
    for (int id : current->GetIds()) {
        const ManagedPtr<Entity> e = game->m_entityManager->FindEntity(id);
        if (!e || !e->m_props || e->m_playerId != game->m_mainPlayerId)
            continue;
        if (const SCommandEventTemplate* own = tables.GetCommandEvent(e->m_props->defaultEvent))
            m_events.AddEvent(own->key, own, id);
        for (int c = 0; c < tables.GetCategoryCount(); ++c) {
            const SCategoryTemplate* category = tables.GetCategory(c);
            // The number is used as a shift count, which is only defined from 0 to 31 for a 32-bit
            // mask. A category numbered 5 applies when bit 5, value 32, is set in the entity's
            // mask.
            if (!category || category->number < 0 || category->number >= 32 ||
                !(e->m_props->categoryMask >> category->number & 1u))
                continue;
            for (const CEventsByKey::Entry& entry : category->events)
                if (entry.second)
                    m_events.AddEvent(entry.second->key, entry.second, id);
        }
    }
}

void CLevelSelection::ResolveTap(CPlayerController& controller, const line3df& ray, const position2di& point,
                                 unsigned int flags) {
    SelectionManager* manager = Manager();
    Game* game = Game::s_game;
    if (!manager || !game)
        return;
    m_lastCommands.clear();
    // Taken before the pick alters the selection. resolveRally puts this copy back when the tapped
    // entity turns out to be the rally target.
    if (manager->GetCurrentSelection())
        m_previous = *manager->GetCurrentSelection();
    // During playback the result stays 0 and the cursor's mode is still handled with it.
    int result = 0;
    if (!(game->m_replay && game->m_replay->IsPlayingBack()))
        result = FocusNodeForSelection(controller, ray, point, flags);
    // A rally tap breaks out and reaches the rebuild below, since it may leave a changed
    // selection; a repair tap returns at once.
    switch (GetCursorMode()) {
    case CURSOR_TARGET_AREA:
    case CURSOR_PLACE_BUILDING:
        return;
    case CURSOR_REPAIR:
        resolveRepair(result);
        return;
    case CURSOR_RALLY_POINT:
        resolveRally(result);
        break;
    case CURSOR_DEFAULT: {
        const EntityList* current = manager->GetCurrentSelection();
        if (!current || current->IsEmpty() || result == SelectionManager::RESULT_NOTHING ||
            result == SelectionManager::RESULT_REMOVED)
            break;
        if (result == SelectionManager::RESULT_SELECTED)
            controller.PlayCommandSound("Selection", ManagedPtr<Entity>());
        dispatchEvents(controller, result);
        break;
    }
    }
    // A removal skips dispatchEvents, so this is where its events are brought in line with the
    // smaller selection.
    if (result == SelectionManager::RESULT_SELECTED || result == SelectionManager::RESULT_REMOVED)
        RebuildEvents();
}

// Relies on ResolveTap for a valid manager and game. Each event that matches the tap's flags is
// turned into a command, filled with the entities filed under it and the tap's target, and sent.
void CLevelSelection::dispatchEvents(CPlayerController& controller, int result) {
    SelectionManager* manager = Manager();
    Game* game = Game::s_game;
    Commander* commander = dynamic_cast<Commander*>(game->m_commander);
    if (!commander)
        return;
    RebuildEvents();
    const unsigned int key = manager->GetFlags();
    const int n = m_events.SearchEvent(key);
    // A tap that selected something has already played the selection sound in ResolveTap, so it
    // doesn't get the command sound as well.
    if (n > 0 && result != SelectionManager::RESULT_SELECTED)
        controller.PlayCommandSound("Command", ManagedPtr<Entity>());
    for (int i = 0; i < n; ++i) {
        EntityList entities;
        // Steps to the next match and fills in its entities. It comes before the checks below, so
        // skipping an event without a command still moves on to the following one.
        const SCommandEventTemplate* event = m_events.GetNext(&entities);
        if (!event)
            break;
        Command* command = commander->GetStaticCommand(event->commandIndex, key);
        if (!command)
            continue;
        command->SetPlayerId(game->m_mainPlayerId);
        command->Entities() = entities;
        if (manager->GetClickKind() == SelectionManager::CLICK_OBJECT && manager->GetClickedEntity()) {
            const int slot = firstEntityParam(*command);
            if (slot >= 0)
                *command->IntValue(slot) = manager->GetClickedEntity()->GetId();
        }
        // A tap on an object fills the position as well as the entity id, so a command that takes
        // both gets both.
        if (manager->GetClickKind() != SelectionManager::CLICK_NONE) {
            const int slot = command->Params().FindParamByType(PARAM_POSITION);
            if (slot >= 0 && command->PositionValue(slot))
                *command->PositionValue(slot) = manager->GetClickPosition();
        }
        game->m_lastCommandName = command->GetName();
        m_lastCommands.push_back(command->GetName());
        commander->Input(*command, true);
    }
    // A ground point given to the local player's units gets its marker: the
    // move marker after a move order, the other one after any other.
    if (manager->GetClickKind() != SelectionManager::CLICK_GROUND || !m_clickMarker || m_lastCommands.empty())
        return;
    const EntityList* current = manager->GetCurrentSelection();
    const ManagedPtr<Entity> first =
        current && !current->IsEmpty() && game->m_entityManager ? game->m_entityManager->FindEntity(current->GetIds()[0])
                                                                : ManagedPtr<Entity>();
    // Only the first selected entity and the last command sent decide. Commands sent as Attack,
    // Move give marker 0; Move, Attack give 1.
    if (first && first->IsUnit() && first->m_playerId == game->m_mainPlayerId)
        m_clickMarker(manager->GetClickPosition(), std::strcmp(m_lastCommands.back(), "Move") == 0 ? 0 : 1);
}

// A tap that yields nothing keeps the cursor and the pending command, so the player can tap again.
// A repair target completes the command, and any other verdict discards it. Both of these return
// to the default cursor.
void CLevelSelection::resolveRepair(int result) {
    SelectionManager* manager = Manager();
    Game* game = Game::s_game;
    if (result == SelectionManager::RESULT_NOTHING)
        return;
    if (result == SelectionManager::RESULT_TARGET && game->m_pendingCommand && manager->GetClickedEntity()) {
        const int slot = firstEntityParam(*game->m_pendingCommand);
        if (slot >= 0)
            *game->m_pendingCommand->IntValue(slot) = manager->GetClickedEntity()->GetId();
        game->ExecutePendingCommand(true);
        m_cursor = CURSOR_DEFAULT;
        return;
    }
    game->NewPendingCommand(-1, 0);
    m_cursor = CURSOR_DEFAULT;
}

// A ground tap sends the pending command with that position. A tap on one of the local player's
// entities sends it with position and entity id. A tap without a verdict leaves the mode waiting
// for another.
void CLevelSelection::resolveRally(int result) {
    SelectionManager* manager = Manager();
    Game* game = Game::s_game;
    Command* pending = game->m_pendingCommand;
    if (result == SelectionManager::RESULT_NOTHING)
        return;
    // Done for both verdicts before they part, so a rally on an entity also carries the tapped
    // position.
    if (pending && (result == SelectionManager::RESULT_SELECTED || result == SelectionManager::RESULT_GROUND)) {
        const int slot = pending->Params().FindParamByType(PARAM_POSITION);
        if (slot >= 0 && pending->PositionValue(slot))
            *pending->PositionValue(slot) = manager->GetClickPosition();
    }
    if (pending && result == SelectionManager::RESULT_GROUND) {
        game->ExecutePendingCommand(true);
        m_cursor = CURSOR_DEFAULT;
        return;
    }
    EntityList* current = manager->GetCurrentSelection();
    const ManagedPtr<Entity> tapped = current && current->Size() == 1 && game->m_entityManager
                                          ? game->m_entityManager->FindEntity(current->At(0))
                                          : ManagedPtr<Entity>();
    if (pending && result == SelectionManager::RESULT_SELECTED && tapped &&
        tapped->m_playerId == game->m_mainPlayerId) {
        // The tapped entity is the rally target; the selection goes back.
        const int target = current->At(0);
        *current = m_previous;
        // The id was read out before the old selection overwrote the list, since afterwards entry
        // 0 is a different entity or doesn't exist.
        const int slot = firstEntityParam(*pending);
        if (slot >= 0)
            *pending->IntValue(slot) = target;
        game->ExecutePendingCommand(true);
        m_cursor = CURSOR_DEFAULT;
        return;
    }
    // Reached by a removal, by a tap on another player's entity, or when no command is pending.
    // The earlier selection isn't put back here, unlike in the branch above.
    game->NewPendingCommand(-1, 0);
    m_cursor = CURSOR_DEFAULT;
}
