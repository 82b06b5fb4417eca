// The local player controller. The frame step (Update) runs, in order: the
// scripted cameras (not while paused); the object's own update and way-point
// walk when no scripted camera ran, which also ends a finished flight; the
// scripted rectangle; the scroll velocity; the follow control; the position
// source (a minimap jump, else a followed entity); the movement, scaled by
// the application's frame time so that scrolling still works while the
// level is paused; the clamp to the level's bounds; then taps and the
// rectangle selection.
// The velocity is smoothed once per frame: the scroll input decays by
// "SCROLL_DECEL" a call and the velocity is a fixed 4:2 blend of its old
// value and the new contribution.
#include "Interface/Camera/CPlayerController.h"

#include "Interface/Camera/CCustomGameCamera.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CScriptedCameraList.h"
#include "Interface/Camera/IControllerSelection.h"
#include "Interface/Camera/IControllerSounds.h"
#include "Interface/Camera/SCameraEvents.h"

#include "Application/Data/RTSStream.h"
#include "Application/Data/StringUtils.h"
#include "Application/Input/EventManager.h"
#include "Application/Log/CGameLog.h"
#include "Application/Settings/CDesignSettings.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CSpawnPointObject.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Interface/CSpriteManager.h"
#include "Sound/CorvaSoundManager.h"

#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/SViewFrustum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using quarn::core::line3df;
using quarn::core::position2di;
using quarn::core::rect;
using quarn::core::vector2df;
using quarn::core::vector3df;

// The extent of the last drag event while a drag scrolls the view; onEvent turns each new extent
// into a step from it. It is static, so all controllers share it, and a drag release sets it back
// to zero.
quarn::core::vector2d<quarn::s16> CPlayerController::s_previousDragExtent(0, 0);

namespace {
namespace playerController {

// The event types the controller listens to (0, 1, 2 and 4 carry nothing
// it handles).
const quarn::u32 Subscribed[] = {0, 1, 2, 4, ECE_SCROLL, ECE_SCROLL_RELEASE, ECE_SINGLE_TAP, ECE_SCROLL_RELEASE + 3,
                                 ECE_DRAG, ECE_DRAG_RELEASE, ECE_MINIMAP_TOUCH, ECE_MINIMAP_RELEASE};
// Attaching and detaching both walk this table, so a type added here is also taken off again.
static_assert(sizeof(Subscribed) / sizeof(Subscribed[0]) == 12, "twelve subscribed types");

// Scroll input below this becomes exactly zero. With the fallback decay of 0.1, an input of 50
// goes 5, 0.5, 0.05, 0.005 and is cleared on the fourth call.
const float InputFloor = 0.01f;
const float VelocityFloor = 0.01f;
// One sixth, the inverse of the weights 2 + 4, so a steady contribution settles at its own size.
const float VelocityBlend = 0.16666667f;
// Compared with a sum of squared distances, not with a length.
const float ChainEpsilon = 1e-5f;
const float TileSize = 200.f;
const int GroundRefinements = 4;

// The constructor reads each value once, so design settings that change later do not reach a
// controller already made.
float tuning(float CDesignSettings::*field, float fallback) {
    const CDesignSettings* design = CDesignSettings::instance();
    return design ? design->*field : fallback;
}

// A drag up and to the left has negative extents: from (300, 200) by (-100, -50) the corners come
// out as (200, 150) and (300, 200).
rect<int> normalised(int x0, int y0, int x1, int y1) {
    return rect<int>(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

vector3df wayPointPosition(const CWayPointObject* point) {
    return vector3df(point->m_position[0], point->m_position[1], point->m_position[2]);
}

// The ground's height at a world point, between the tile corners; the
// level's own z outside the terrain.
float groundHeight(const Terrain& terrain, float x, float y) {
    // With the bounds starting at 0, x = 500 gives fx = 2.5, hence tile 2 and u = 0.5. A point off
    // the map takes the nearest tile, with u and v held to 0..1.
    const float fx = (x - terrain.GetBounds()[0]) / TileSize;
    const float fy = (y - terrain.GetBounds()[1]) / TileSize;
    const int tx = std::max(0, std::min(terrain.GetWidth() - 1, int(std::floor(fx))));
    const int ty = std::max(0, std::min(terrain.GetHeight() - 1, int(std::floor(fy))));
    const float u = std::max(0.f, std::min(1.f, fx - float(tx)));
    const float v = std::max(0.f, std::min(1.f, fy - float(ty)));
    const float h00 = terrain.heightFromCoord(tx, ty), h10 = terrain.heightFromCoord(tx + 1, ty);
    const float h01 = terrain.heightFromCoord(tx, ty + 1), h11 = terrain.heightFromCoord(tx + 1, ty + 1);
    // Blends along x on both rows, then between the rows. Corners 10, 20 and 30, 40 with u = 0.5
    // give 15 and 35, and v = 0.25 makes that 20.
    return (h00 * (1.f - u) + h10 * u) * (1.f - v) + (h01 * (1.f - u) + h11 * u) * v;
}

// Indexed directly by the error code, so the order must follow the enum; PlayErrorSound checks the
// range first.
const char* const ErrorSuffixes[CPlayerController::EES_COUNT] = {
    "no_resources", // EES_NO_RESOURCES
    "no_build",     // EES_NO_BUILD
};
// By alert type.
const char* const AlertSuffixes[CPlayerController::ALERT_SOUND_COUNT] = {
    "",                    // 0
    "",                    // 1
    "building_complete",   // 2
    "research_complete",   // 3
    "forces_under_attack", // 4
    "base_under_attack",   // 5
    "node_low",            // 6
    "node_depleted",       // 7
    "energy_low",          // 8
    "energy_depleted",     // 9
    "idle",                // 10
};

// The program's sound manager; nothing without one.
class CManagerSounds : public IControllerSounds {
public:
    void Play(const char* label) override {
        if (CorvaSoundManager* manager = CorvaSoundManager::GetInstance())
            manager->Play(label, CorvaSoundManager::LOOP_FROM_PACK, 0);
    }
    void PlayPositioned(const char* label, const vector3df& position) override {
        if (CorvaSoundManager* manager = CorvaSoundManager::GetInstance())
            manager->PlayEvent(label, position, false, -1.f, -1.f);
    }
};

} // namespace playerController
} // namespace

// The base list sets m_bus before the body runs, which subscribe depends on. The second parameter
// is not used. The id stays -1 until the owner gives one, as the camera rig does.
CPlayerController::CPlayerController(bool isLocal, int, EventManager* bus)
    : m_isLocal(isLocal), m_bus(bus), m_scrollTuning(playerController::tuning(&CDesignSettings::SCROLL_SPEED, 0.15f)),
      m_scrollDecel(playerController::tuning(&CDesignSettings::SCROLL_DECEL, 0.1f)) {
    SetID(-1);
    // A controller that is not local gets no events from the bus; the rig's spare one, which only
    // reads a block past, relies on this.
    if (m_isLocal)
        subscribe(true);
    ResetObject();
    m_rectActive = m_rectFinished = false;
    m_minimapJump = vector2df(0.f, 0.f);
    m_followEntity = ManagedPtr<Entity>();
    m_cameraOnController = true;
}

CPlayerController::~CPlayerController() {
    if (m_isLocal) {
        // The detachment takes effect now, not at the bus's next frame. A
        // subscription still waiting is applied by the first update (the
        // bus applies its attaches after its detaches): the second takes
        // it off again, so the bus keeps no pointer to this controller.
        for (int pass = 0; pass < 2; ++pass) {
            subscribe(false);
            if (EventManager* events = bus())
                events->update(0.f);
        }
    }
}

// Without a bus of its own the controller asks for the program's at each use, and both may be
// null.
EventManager* CPlayerController::bus() const { return m_bus ? m_bus : EventManager::instance(); }

void CPlayerController::subscribe(bool attach) {
    EventManager* events = bus();
    if (!events)
        return;
    for (quarn::u32 type : playerController::Subscribed) {
        if (attach)
            events->attach(type, this);
        else
            events->detach(type, this);
    }
}

// Returns the controller to ES_NORMAL with no input and no velocity, but leaves the followed
// entity and the way-point walk as they are. The state it had is kept as the previous one.
void CPlayerController::ResetObject() {
    m_prevState = m_state;
    m_state = ES_NORMAL;
    CGameObject::ResetObject();
    m_objectEnded = false;
    ResetControls();
    SetRelativeAABB(AABB{vector3df(-50.f, -50.f, 0.f), vector3df(50.f, 50.f, 200.f)});
    m_up = vector3df(0.f, 0.f, 1.f);
    if (m_camera)
        m_camera->ActivateFromCurrentCamera();
    m_velocity = vector3df();
}

// Spawning comes first, so that the camera is reset when the controller already stands at its
// spawn point.
void CPlayerController::Init() {
    SpawnPlayer();
    if (!m_camera)
        return;
    m_camera->resetCamera();
    m_camera->setCameraTarget(this, 0);
}

void CPlayerController::SpawnPlayer() {
    const CSpawnPointObject* spawn = CLevel::m_instance ? CLevel::m_instance->FindSpawnPoint(m_spawnPointId) : nullptr;
    // A missing spawn point is not fatal: the controller keeps its position and rotation, and Init
    // goes on to the camera.
    if (!spawn) {
        CGameLog::warning("NO SPANW POINT FOUND !!!");
        return;
    }
    SetPosition(vector3df(spawn->GetPosition(0), spawn->GetPosition(1), spawn->GetPosition(2)));
    SetRotation(vector3df(spawn->GetRotation(0), spawn->GetRotation(1), spawn->GetRotation(2)));
}

void CPlayerController::Respawn() {
    ResetObject();
    Init();
}

// A load stores only the followed entity's id, so this must run once the entity manager holds the
// loaded entities. An entity already followed takes precedence over the pending id, which is used
// up, so a repeated call looks up the live one again.
void CPlayerController::PostLoadResolvePointers() {
    const int id = m_followEntity ? m_followEntity->GetId() : m_pendingFollowId;
    m_pendingFollowId = -1;
    m_followEntity = ManagedPtr<Entity>();
    if (id < 0 || !Game::s_game || !Game::s_game->m_entityManager)
        return;
    m_followEntity = Game::s_game->m_entityManager->FindEntity(id);
}

vector3df CPlayerController::GetForwardAxis() const {
    // The second row of the rotation matrix: with no rotation this is (0, 1, 0), and the right
    // axis, the first row, is (1, 0, 0).
    const float* m = GetRotationMatrix();
    return vector3df(m[3], m[4], m[5]);
}

vector3df CPlayerController::GetRightAxis() const {
    const float* m = GetRotationMatrix();
    return vector3df(m[0], m[1], m[2]);
}

// --- Input.

void CPlayerController::onEvent(const IEvent* event, const EventManager*) {
    // During a camera action every event is dropped, releases included.
    if (!event || m_state == ES_CAMERA_ACTION)
        return;
    switch (event->GetId()) {
    case ECE_SINGLE_TAP:
    case ECE_DOUBLE_TAP: {
        // The payload's size is checked before each cast, so an event too short for its struct is
        // ignored and not read past its end.
        if (event->GetSize() < sizeof(SPairEvent))
            return;
        const SPairEvent* tap = static_cast<const SPairEvent*>(event);
        (event->GetId() == ECE_SINGLE_TAP ? m_tapPending : m_doubleTapPending) = true;
        // Single and double taps share this point, so the later of the two decides where a pending
        // tap lands.
        m_lastTouch = position2di(tap->a, tap->b);
        return;
    }
    case ECE_SCROLL: {
        if (event->GetSize() < sizeof(SPairEvent))
            return;
        const SPairEvent* scroll = static_cast<const SPairEvent*>(event);
        // Added up, since several scroll events may arrive before one Update;
        // ComputeControlVelocity uses the sum and lets it decay.
        m_scrollVelocityX += float(scroll->a);
        m_scrollVelocityY += float(scroll->b);
        // Scrolling by hand ends a follow, even a forced one; otherwise the follow would pull the
        // position back each frame.
        StopFollowEntity();
        return;
    }
    case ECE_DRAG: {
        if (event->GetSize() < sizeof(SDragEvent))
            return;
        const SDragEvent* drag = static_cast<const SDragEvent*>(event);
        // With the target-area cursor a drag scrolls and opens no rectangle. The extent counts
        // from the drag's start, so only the change is added: widths 30 and then 50 give -30 and
        // -20, together -50.
        if (m_selection && m_selection->IsSelectTargetAreaCursor()) {
            m_scrollVelocityX += float(s_previousDragExtent.X - drag->w);
            m_scrollVelocityY += float(s_previousDragExtent.Y - drag->h);
            s_previousDragExtent = quarn::core::vector2d<quarn::s16>(drag->w, drag->h);
            StopFollowEntity();
            return;
        }
        m_selectionRect = playerController::normalised(drag->x0, drag->y0, drag->x0 + drag->w, drag->y0 + drag->h);
        m_lastTouch = position2di(drag->x0 + drag->w, drag->y0 + drag->h);
        m_rectActive = true;
        return;
    }
    case ECE_DRAG_RELEASE:
        // Only marks the rectangle as finished; Update makes the selection and closes it. A
        // release with no open rectangle finishes nothing.
        if (m_rectActive)
            m_rectFinished = true;
        s_previousDragExtent = quarn::core::vector2d<quarn::s16>(0, 0);
        return;
    case ECE_MINIMAP_TOUCH: {
        if (event->GetSize() < sizeof(SMinimapEvent))
            return;
        const SMinimapEvent* touch = static_cast<const SMinimapEvent*>(event);
        // Replaced and not summed: of several touches between two frames the last one counts. The
        // values are an offset from the controller's position.
        m_minimapJump = vector2df(touch->dx, touch->dy);
        m_minimapJumpPending = true;
        return;
    }
    default:
        return;
    }
}

// --- The frame.

void CPlayerController::Update(float dt) {
    bool scriptedRan = false;
    // A dt of 0 skips the scripted cameras, the object's update, the way-point walk and the
    // scripted rectangle. The steps below run regardless, since they take their time from
    // m_appFrameTime.
    if (dt != 0.f)
        runScriptedCameras(dt, scriptedRan);
    if (!scriptedRan && dt != 0.f) {
        CGameObject::Update(int(dt));
        UpdateFollowWaypoint((unsigned int)dt);
        // Reached only when no scripted camera was running this frame, which is how a finished
        // flight is noticed.
        endScriptedFlights();
    }
    if (m_fakeRectDuration >= 0 && dt != 0.f)
        updateFakeRect(dt);
    m_movedThisFrame = false;
    // Once the object has ended, scripted cameras and walks still run above, but input no longer
    // moves anything. ResetObject lifts this.
    if (m_objectEnded)
        return;
    // Runs before the state check, so input and velocity go on fading in the other states too.
    ComputeControlVelocity(dt);
    if (m_state != ES_NORMAL)
        return;
    followControl();
    // A jump wins over a follow and ends it. The target is applied further down, when there is no
    // scroll velocity.
    if (m_minimapJumpPending) {
        if (m_camera)
            m_camera->m_movementMode = CGameCamera::EM_MINIMAP;
        StopFollowEntity();
        const vector3df& p = GetPosition();
        m_target = vector3df(p.X + m_minimapJump.X, p.Y + m_minimapJump.Y, 0.f);
        m_minimapJumpPending = false;
        m_minimapJump = vector2df(0.f, 0.f);
        m_movedThisFrame = true;
    } else if (m_followEntity && (m_followForced || !m_noFollowCamera)) {
        if (m_camera)
            m_camera->m_movementMode = CGameCamera::EM_FOLLOWING;
        // The level object's interpolated position is preferred to the entity's own, which serves
        // when the level has no object for it. Only X and Y are taken; the controller keeps its
        // height.
        const CGameObject* shown = CLevel::m_instance ? CLevel::m_instance->EntityToObj(m_followEntity->GetId()) : nullptr;
        const vector3df at = shown ? shown->GetInterpolatedPosition() : m_followEntity->m_position;
        vector3df p = GetPosition();
        p.X = at.X;
        p.Y = at.Y;
        CGameObject::SetPosition(p);
    }
    // The sign is flipped on a copy, so the smoothing in m_velocity goes on undisturbed next
    // frame.
    vector3df velocity = m_velocity;
    if (m_selection && m_selection->IsSelectTargetAreaCursor() && m_rectActive && m_selection->IsBuildingPlacementCursor())
        velocity = -velocity;
    if (velocity.X != 0.f || velocity.Y != 0.f || velocity.Z != 0.f) {
        m_movedThisFrame = true;
        // Velocity is in world units per millisecond before the player's scroll speed is applied:
        // 2 over a 16 ms frame at speed 1.5 moves 48 units.
        SetPosition(GetPosition() + (velocity * m_appFrameTime) * m_scrollSpeed);
    } else if (m_movedThisFrame) {
        SetPosition(m_target);
    }
    if (const CLevel* level = CLevel::m_instance) {
        // The order is min X, min Y, max X, max Y.
        const float* bounds = level->GetLayout().worldBounds;
        vector3df p = GetPosition();
        p.X = std::min(std::max(p.X, bounds[0]), bounds[2]);
        p.Y = std::min(std::max(p.Y, bounds[1]), bounds[3]);
        // Bounds with no extent on either axis would pin the controller to one point, so the
        // clamped position is then not applied.
        if (bounds[0] < bounds[2] || bounds[1] < bounds[3])
            CGameObject::SetPosition(p);
    }
    // Both states are ES_NORMAL after a frame that gets this far, so a camera action started next
    // has a normal state to return to.
    m_prevState = m_state;
    m_state = ES_NORMAL;
    // The ray goes through the camera as its last update left it, because the rig updates the
    // camera after the controller.
    if (m_tapPending || m_doubleTapPending)
        resolveTaps();
    if (m_rectActive)
        selectRectangle();
}

// Advances each running scripted camera, but only the active one steers the game camera. Any
// running camera sets ran, which holds back the way-point walk in Update.
void CPlayerController::runScriptedCameras(float dt, bool& ran) {
    if (!m_scripted)
        return;
    for (std::unique_ptr<CCustomGameCamera>& owned : m_scripted->Cameras()) {
        CCustomGameCamera* scripted = owned.get();
        if (!scripted->IsRunning())
            continue;
        scripted->update(dt);
        ran = true;
        if (scripted->GetId() != m_scripted->m_activeId || !m_camera)
            continue;
        bool aimed = false;
        if (scripted->LooksAtPoint()) {
            const vector3df* current = m_camera->GetTargetPoint();
            // Aims when the camera has no target point yet, or when the scripted camera retargets
            // and its point has changed. An unchanged point is not set again, so a transition
            // under way is not restarted.
            if (!current || (scripted->GetRetarget() && !(*current == scripted->GetTarget()))) {
                m_camera->setCameraTarget(scripted->GetTarget(), m_scripted->m_transitionMs);
                // The transition time is spent on the first aim; later ones pass 0 until it is set
                // again.
                m_scripted->m_transitionMs = 0;
                aimed = true;
            }
        }
        // The object is the second choice, used only when no point was aimed at in this pass.
        if (!aimed && scripted->LooksAtObject() && scripted->GetRetarget() && scripted->GetLookAtObject()) {
            m_camera->setCameraTarget(scripted->GetLookAtObject(), m_scripted->m_transitionMs);
            m_scripted->m_transitionMs = 0;
        }
        // While the camera is tied to the controller, the scripted position is not copied to it.
        if (!m_cameraOnController) {
            m_camera->updateCameraTarget();
            m_camera->SetPosition(scripted->GetPosition());
        }
        m_camera->UpdateListenerPosition(true);
        // A field of view of 0 means that the scripted camera leaves the current one alone.
        if (scripted->GetFov() != 0)
            m_camera->SetFov(scripted->GetFov());
    }
}

void CPlayerController::endScriptedFlights() {
    if (!m_scripted || m_scripted->m_activeId == CScriptedCameraList::NO_CAMERA)
        return;
    // Mission scripts switch the fog off when a flight starts.
    if (m_scripted->Count() == 1 && Game::s_game)
        Game::s_game->m_fogOfWar = true;
    // Must follow the count test above, since an emptied list would no longer hold the one camera
    // that brings the fog back.
    m_scripted->Clear();
}

// Plays a scripted selection as if the player dragged it, through the same m_rectActive and
// m_rectFinished flags that the drag events set.
void CPlayerController::updateFakeRect(float dt) {
    m_fakeRectRemaining = int(float(m_fakeRectRemaining) - dt);
    m_rectFinished = false;
    m_rectActive = true;
    rect<int> r(int(m_fakeRectMin.X), int(m_fakeRectMin.Y), int(m_fakeRectMax.X), int(m_fakeRectMax.Y));
    // On the last frame the full rectangle is used, and a duration of -1 stops further calls from
    // Update.
    if (m_fakeRectRemaining < 0) {
        m_rectFinished = true;
        m_fakeRectDuration = -1;
    } else if (m_fakeRectMode == 2) {
        // Mode 2 grows the rectangle from its upper left corner. With 250 of 1000 ms left p is
        // 0.75, so an edge running from 100 to 300 stands at 250. Other modes show the full size
        // from the start.
        const float p = 1.f - float(m_fakeRectRemaining) / float(m_fakeRectDuration);
        r.LowerRightCorner.X = int(float(r.UpperLeftCorner.X) + (m_fakeRectMax.X - m_fakeRectMin.X) * p);
        r.LowerRightCorner.Y = int(float(r.UpperLeftCorner.Y) + (m_fakeRectMax.Y - m_fakeRectMin.Y) * p);
    }
    m_selectionRect = playerController::normalised(r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.LowerRightCorner.X,
                                                   r.LowerRightCorner.Y);
    // In ES_NORMAL selectRectangle finishes the job later in the same Update. In other states
    // Update returns before it, so the selection is made here.
    if (m_state == ES_NORMAL)
        return;
    if (m_selection)
        m_selection->FocusRectangle(m_selectionRect, m_rectFinished);
    if (!m_rectFinished)
        return;
    m_rectActive = m_rectFinished = false;
    PlayCommandSound("Selection", ManagedPtr<Entity>());
}

void CPlayerController::ComputeControlVelocity(float) {
    vector3df a;
    if (m_scrollVelocityY != 0.f) {
        // With no rotation, up cross forward is (-1, 0, 0), so a positive vertical scroll moves
        // along +X; the horizontal one below moves along +Y. The screen's horizontal thus runs
        // along world Y.
        a = -(m_up.crossProduct(GetForwardAxis())) * (m_scrollVelocityY * m_scrollTuning);
        // Decays per call, whatever the frame's length.
        m_scrollVelocityY *= m_scrollDecel;
        if (std::fabs(m_scrollVelocityY) < playerController::InputFloor)
            m_scrollVelocityY = 0.f;
    }
    if (m_scrollVelocityX != 0.f) {
        a += m_up.crossProduct(GetRightAxis()) * (m_scrollVelocityX * m_scrollTuning);
        m_scrollVelocityX *= m_scrollDecel;
        if (std::fabs(m_scrollVelocityX) < playerController::InputFloor)
            m_scrollVelocityX = 0.f;
    }
    // Set after the decay, so the mode is already still on the frame that clears the last input.
    // Update may then replace it with the minimap or following mode.
    if (m_camera)
        m_camera->m_movementMode =
            (m_scrollVelocityX != 0.f || m_scrollVelocityY != 0.f) ? CGameCamera::EM_SCROLLED : CGameCamera::EM_STILL;
    // From rest, a contribution of 3 gives 1; with no further input a velocity of 6 falls to 4 and
    // then to about 2.67.
    m_velocity = (a * 2.f + m_velocity * 4.f) * playerController::VelocityBlend;
    const float f = playerController::VelocityFloor;
    // All three axes must be small before the velocity is cleared. Without this the blend would
    // leave a long tail, and Update would take each tiny remainder for movement and not apply a
    // minimap target.
    if (std::fabs(m_velocity.X) <= f && std::fabs(m_velocity.Y) <= f && std::fabs(m_velocity.Z) <= f)
        m_velocity = vector3df();
}

// Compares squared distances, height included, from the controller to each selected entity. Ids
// that no longer resolve are skipped, and on a tie the earlier one stays. Returns null for an
// empty selection.
ManagedPtr<Entity> CPlayerController::nearestSelected() const {
    const Game* game = Game::s_game;
    const EntityList* selection = game && game->m_selection ? game->m_selection->GetCurrentSelection() : nullptr;
    if (!selection || !game->m_entityManager)
        return ManagedPtr<Entity>();
    ManagedPtr<Entity> best;
    float bestDistance = 0.f;
    for (int id : selection->GetIds()) {
        ManagedPtr<Entity> entity = game->m_entityManager->FindEntity(id);
        if (!entity)
            continue;
        const float d = entity->m_position.getDistanceFromSQ(GetPosition());
        if (!best || d < bestDistance) {
            best = entity;
            bestDistance = d;
        }
    }
    return best;
}

void CPlayerController::followControl() {
    const IControllerSelection::E_FOLLOW_BUTTON button =
        m_selection ? m_selection->GetFollowButton() : IControllerSelection::EFB_NONE;
    // While the button is on, an entity already followed is kept even if another one becomes
    // nearer.
    if (button == IControllerSelection::EFB_ON) {
        if (!m_followEntity)
            if (ManagedPtr<Entity> entity = nearestSelected())
                StartFollowEntity(entity, false);
        return;
    }
    // A forced follow outlives the button.
    if (m_followWithButton && !m_followForced)
        StopFollowEntity();
}

void CPlayerController::resolveTaps() {
    line3df ray;
    GetRayFromScreenCoordinates(m_lastTouch, ray);
    unsigned int flags = IControllerSelection::PICK_SINGLE;
    if (m_doubleTapPending) {
        // A single tap pending too waits for the next frame.
        m_doubleTapPending = false;
        flags = IControllerSelection::PICK_DOUBLE;
    } else {
        m_tapPending = false;
    }
    if (m_selection) {
        m_selection->ResolveTap(*this, ray, m_lastTouch, flags);
        return;
    }
    // Logged once per controller, or each tap would add a line.
    if (!m_tapsReported) {
        m_tapsReported = true;
        CGameLog::log("No selection is installed for the local player: taps select nothing");
    }
}

// Runs on each frame with an open rectangle, so the focus follows the finger before release. With
// the target-area cursor the rectangle is only closed and focuses nothing.
void CPlayerController::selectRectangle() {
    const bool targetArea = m_selection && m_selection->IsSelectTargetAreaCursor();
    if (!targetArea && m_selection)
        m_selection->FocusRectangle(m_selectionRect, m_rectFinished);
    if (!m_rectFinished)
        return;
    m_rectActive = m_rectFinished = false;
    // Tested after FocusRectangle has received the finished rectangle, so no sound plays when
    // nothing is selected.
    if (!selectionNotEmpty())
        return;
    sounds().Play("sfx_generic_select");
    PlayCommandSound("Selection", ManagedPtr<Entity>());
}

// --- Camera follow, actions and way-points.

void CPlayerController::StartFollowEntity(ManagedPtr<Entity> entity, bool forced) {
    // A forced follow also moves the controller when m_noFollowCamera is set, and followControl
    // does not end it; a scroll or a minimap jump still does.
    m_followEntity = entity;
    m_followForced = forced;
}

void CPlayerController::StopFollowEntity() {
    m_followEntity = ManagedPtr<Entity>();
    m_followForced = false;
}

// Shares the duration among the legs by their squared lengths. Legs of 100 and 200 count as 10000
// and 40000, so out of 5000 ms they get 1000 and 4000. The position does not move until
// UpdateFollowWaypoint runs.
void CPlayerController::StartFollowWaypoint(const CWayPointObject* first, int durationMs) {
    m_waypointDuration = durationMs;
    m_waypointStart = GetPosition();
    m_waypoint = first;
    m_chainLength = 0.f;
    vector3df from = m_waypointStart;
    // A chain that comes back on itself is measured once around.
    const size_t limit = CLevel::m_instance ? CLevel::m_instance->GetMarkers().GetWayPoints().size() : 0;
    // With 3 way-points in the level the loop visits at most 4, the last visit being the leg back
    // to the start.
    size_t steps = 0;
    for (const CWayPointObject* p = first; p && steps <= limit; ++steps) {
        const vector3df at = playerController::wayPointPosition(p);
        m_chainLength += at.getDistanceFromSQ(from);
        from = at;
        // An m_next of 0 marks the end of the chain.
        p = CLevel::m_instance && p->m_next != 0 ? CLevel::m_instance->GetWayPoint(p->m_next) : nullptr;
    }
    // Also catches a null first point, whose chain has length 0, before it is read below. A zero
    // length would otherwise be a divisor. The duration of -1 keeps the walk from starting.
    if (std::fabs(m_chainLength) < playerController::ChainEpsilon) {
        CGameLog::warning("FollowWaypoint FAIL, distance is 0; id %d", first ? first->m_id : -1);
        m_waypointDuration = -1;
        return;
    }
    m_segmentDuration = m_segmentRemaining =
        playerController::wayPointPosition(first).getDistanceFromSQ(m_waypointStart) / m_chainLength * float(durationMs);
}

void CPlayerController::UpdateFollowWaypoint(unsigned int dt) {
    if (m_waypointDuration <= 0 || !m_waypoint)
        return;
    m_segmentRemaining -= float(dt);
    const vector3df at = playerController::wayPointPosition(m_waypoint);
    if (m_segmentRemaining > 0.f) {
        // Runs from 1 down to 0: with 250 of 1000 ms left t is 0.25, three quarters of the way to
        // the point. The duration is above 0 here; the load code stops a walk that would break
        // this.
        const float t = m_segmentRemaining / m_segmentDuration;
        SetPosition(at * (1.f - t) + m_waypointStart * t);
        return;
    }
    // The point reached becomes the start of the next leg, which begins with its full share of
    // time.
    m_waypointStart = at;
    SetPosition(at);
    m_waypoint = CLevel::m_instance && m_waypoint->m_next != 0 ? CLevel::m_instance->GetWayPoint(m_waypoint->m_next)
                                                               : nullptr;
    // A duration of 0 marks the walk as done. A chain that loops does not come here and keeps
    // going round.
    if (!m_waypoint) {
        m_waypointDuration = 0;
        return;
    }
    // Uses the chain length measured at the start, so the legs' shares still add up to the whole
    // duration.
    m_segmentDuration = m_segmentRemaining = playerController::wayPointPosition(m_waypoint).getDistanceFromSQ(at) /
                                             m_chainLength * float(m_waypointDuration);
}

// Only the reverse flag is used. An action asked for during another is remembered as a single
// flag, so several such requests count as one.
void CPlayerController::CameraAction(CWayPointObject*, float, bool reverse, bool, bool) {
    if (m_camera)
        m_camera->m_reverseAction = reverse;
    CGameLog::log("Player::CameraAction rev %d ", reverse ? 1 : 0);
    if (m_state == ES_CAMERA_ACTION) {
        m_actionQueued = true;
        return;
    }
    m_prevState = m_state;
    m_state = ES_CAMERA_ACTION;
    // Input gathered before the action is dropped, so that it does not take effect once the action
    // is over.
    m_scrollVelocityX = m_scrollVelocityY = 0.f;
    m_velocity = vector3df();
    m_minimapJumpPending = false;
    m_tapPending = false;
    m_actionQueued = false;
}

void CPlayerController::CM_SendEvent(const char* name, void*) {
    if (!name || std::strcmp(name, "cameraActionEnd") != 0)
        return;
    CGameLog::log("Player::CM_SendEvent state %d ", m_state);
    // The end of the first action uses up the queued one and stays in ES_CAMERA_ACTION; the next
    // end event leaves it.
    if (m_actionQueued) {
        m_actionQueued = false;
        return;
    }
    // Goes back to the state before the action and keeps the action as the previous state. If both
    // were camera actions, motion is stopped again.
    std::swap(m_state, m_prevState);
    if (m_state == ES_CAMERA_ACTION) {
        m_scrollVelocityX = m_scrollVelocityY = 0.f;
        m_velocity = vector3df();
    }
}

// Unlike CameraAction, this leaves pending taps, a pending jump and the queue flag alone.
void CPlayerController::SetState(int state) {
    m_prevState = m_state;
    m_state = state;
    if (state == ES_CAMERA_ACTION) {
        m_scrollVelocityX = m_scrollVelocityY = 0.f;
        m_velocity = vector3df();
    }
}

void CPlayerController::ResetControls() {
    ResetControl();
    m_minimapJumpPending = false;
    m_minimapJump = vector2df(0.f, 0.f);
    m_tapPending = m_doubleTapPending = false;
}

// Clears only the input; m_velocity is left to fade through the blend.
void CPlayerController::ResetControl() { m_scrollVelocityX = m_scrollVelocityY = 0.f; }

// Drops waiting input and sets the flag, but Update does not look at the flag: scrolling that
// comes in later still moves the controller.
void CPlayerController::StartCinematic(const vector3df&, float) {
    ResetControls();
    m_inCinematic = true;
    if (CLevel::m_instance)
        CLevel::m_instance->UpdateCinematicButtons(true);
    CGameLog::log("StartCinematic ");
}

void CPlayerController::EndCinematic() {
    if (CLevel::m_instance)
        CLevel::m_instance->UpdateCinematicButtons(false);
    m_inCinematic = false;
    CGameLog::log("EndCinematic ");
}

void CPlayerController::StartFakeRectSelection(vector2df a, vector2df b, int durationMs, const char* hintSprite,
                                               int hintFrame, int mode) {
    // The corners are sorted per axis, so mode 2 grows from the upper left whichever corner was
    // given first.
    m_fakeRectMin = vector2df(std::min(a.X, b.X), std::min(a.Y, b.Y));
    m_fakeRectMax = vector2df(std::max(a.X, b.X), std::max(a.Y, b.Y));
    // Any duration from 0 up switches the rectangle on, and -1 means there is none.
    m_fakeRectDuration = m_fakeRectRemaining = durationMs;
    m_hintSprite = hintSprite ? hintSprite : "";
    m_hintFrame = hintFrame;
    m_fakeRectMode = mode;
    // A name with a dot is kept as it is and not loaded here; "hand" would become "hand.bsprite"
    // and be loaded.
    if (m_hintSprite.empty() || m_hintSprite.find('.') != std::string::npos)
        return;
    m_hintSprite += ".bsprite";
    if (CSpriteManager* sprites = CSpriteManager::Singleton)
        sprites->LoadSprite(m_hintSprite.c_str(), false);
}

// --- What the camera sees.

void CPlayerController::GetRayFromScreenCoordinates(const position2di& point, line3df& ray) const {
    const quarn::scene::ICameraSceneNode* node = m_camera ? m_camera->GetCameraNode() : nullptr;
    const quarn::scene::SViewFrustum* frustum = node ? node->getViewFrustum() : nullptr;
    // The zero ray has no downward part, so groundPoint turns it down and no caller divides by a
    // missing screen size.
    if (!frustum || m_screenWidth <= 0 || m_screenHeight <= 0) {
        ray = line3df(0, 0, 0, 0, 0, 0);
        return;
    }
    const vector3df farLeftUp = frustum->getFarLeftUp();
    const vector3df across = frustum->getFarRightUp() - farLeftUp;
    const vector3df down = frustum->getFarLeftDown() - farLeftUp;
    ray.start = frustum->CameraPosition;
    // Finds the point on the far plane by its share of the screen: (512, 150) on 1024 by 600 is
    // half way across and a quarter down.
    ray.end = farLeftUp + across * (float(point.X) / float(m_screenWidth)) + down * (float(point.Y) / float(m_screenHeight));
    vector3df direction = ray.end - ray.start;
    direction.normalize();
    // Moves the start forward by the near distance, so the ray does not begin at the eye itself.
    ray.start += direction * std::fabs(node->getNearValue());
}

bool CPlayerController::groundPoint(const line3df& ray, vector3df& point) const {
    const vector3df d = ray.end - ray.start;
    // A level or rising ray cannot come down to the ground, and a Z of 0 would be a divisor below.
    // The point is left as the caller passed it.
    if (d.Z >= 0.f)
        return false;
    Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr;
    float height = 0.f;
    float t = 0.f;
    // Meets a flat plane, reads the ground there and tries again at that height. From Z 1000 with
    // d.Z = -2000 the first t is 0.5; if the ground there is at 100, the next is 0.45. Without
    // terrain the plane at 0 needs one pass.
    for (int i = 0; i < playerController::GroundRefinements; ++i) {
        t = (height - ray.start.Z) / d.Z;
        point = ray.start + d * t;
        if (!terrain)
            break;
        height = playerController::groundHeight(*terrain, point.X, point.Y);
    }
    // A hit counts only between the ray's start and the far plane, though the point is filled in
    // either way.
    return t >= 0.f && t <= 1.f;
}

// Must run after the camera's update, as the rays need its new frustum. Corners are stored
// relative to the controller, and UpdateTerrainLimitsInTiles adds the same position back.
void CPlayerController::ComputeTerrainViewportDimensions() {
    const position2di corners[CORNER_COUNT] = {position2di(0, 0), position2di(m_screenWidth, 0),
                                               position2di(0, m_screenHeight),
                                               position2di(m_screenWidth, m_screenHeight)};
    bool allHit = true;
    for (int i = 0; i < CORNER_COUNT; ++i) {
        line3df ray;
        GetRayFromScreenCoordinates(corners[i], ray);
        vector3df point;
        if (!groundPoint(ray, point))
            allHit = false;
        m_corners[i] = point - GetPosition();
    }
    // Widths are differences in Y and the depth is one in X, because the screen's horizontal lies
    // along world Y.
    m_viewTopWidth = m_corners[CORNER_TL].Y - m_corners[CORNER_TR].Y;
    m_viewBottomWidth = m_corners[CORNER_BL].Y - m_corners[CORNER_BR].Y;
    m_viewDepth = m_corners[CORNER_TL].X - m_corners[CORNER_BL].X;
    UpdateTerrainLimitsInTiles(!allHit);
}

void CPlayerController::UpdateTerrainLimitsInTiles(bool anyCornerMissed) {
    const Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr;
    if (!terrain)
        return;
    // m_cornerTiles is filled in this order, so its index is a place in this list and not a
    // CORNER_ value.
    const int order[CORNER_COUNT] = {CORNER_BL, CORNER_TL, CORNER_BR, CORNER_TR};
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < CORNER_COUNT; ++i) {
        const vector3df world = m_corners[order[i]] + GetPosition();
        int tx = 0, ty = 0;
        terrain->GetCoordFromPos(world.X, world.Y, tx, ty);
        m_cornerTiles[i][0] = tx;
        m_cornerTiles[i][1] = ty;
        // The first corner sets the limits, or the starting 0 would count as a visible tile.
        minX = i == 0 ? tx : std::min(minX, tx);
        maxX = i == 0 ? tx : std::max(maxX, tx);
        minY = i == 0 ? ty : std::min(minY, ty);
        maxY = i == 0 ? ty : std::max(maxY, ty);
    }
    const quarn::scene::ICameraSceneNode* node = m_camera ? m_camera->GetCameraNode() : nullptr;
    // When a corner ray misses the ground, the tile under the camera widens the window.
    if (anyCornerMissed && node) {
        int tx = 0, ty = 0;
        const vector3df eye = node->getAbsolutePosition();
        terrain->GetCoordFromPos(eye.X, eye.Y, tx, ty);
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    // Stored as min X, max X, min Y, max Y, while the level's call below takes both minimums
    // first. The margin goes only to the level, and nothing here clamps the limits to the map.
    m_visibleTiles[0] = minX;
    m_visibleTiles[1] = maxX;
    m_visibleTiles[2] = minY;
    m_visibleTiles[3] = maxY;
    if (CLevel* level = CLevel::m_instance)
        level->SetTerrainLimitsInTiles(minX - TERRAIN_WINDOW_MARGIN, minY - TERRAIN_WINDOW_MARGIN,
                                       maxX + TERRAIN_WINDOW_MARGIN, maxY + TERRAIN_WINDOW_MARGIN);
}

// --- Sounds.

IControllerSounds& CPlayerController::sounds() const {
    // One shared instance, made on first use, serves each controller that has no sounds of its own
    // installed.
    static playerController::CManagerSounds s_manager;
    return m_sounds ? *m_sounds : s_manager;
}

// Builds the label in m_soundName, so each call overwrites the last label. The format must take
// exactly two strings.
bool CPlayerController::composeLabel(const char* format, const char* a, const char* b) {
    const int written = std::snprintf(m_soundName, sizeof(m_soundName), format, a, b);
    // snprintf returns the length the whole text needs, so a value equal to the buffer's size
    // already means that it was cut. A cut label is emptied and not played.
    if (written < 0 || written >= int(sizeof(m_soundName))) {
        CGameLog::warning("A sound label from \"%s\" and \"%s\" does not fit %d characters; not played", a, b,
                          int(sizeof(m_soundName)) - 1);
        m_soundName[0] = 0;
        return false;
    }
    makeLower(m_soundName);
    return true;
}

const char* CPlayerController::raceName() {
    const Game* game = Game::s_game;
    const GamePlayer* player = game ? game->GetMainPlayer() : nullptr;
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    // The mark bits are masked out of the player's race before it is used as an index.
    const RaceProps* race = player && database ? database->Tech().GetRace(player->race & ~CTechTables::RACE_MARK) : nullptr;
    return race && race->name ? race->name : nullptr;
}

bool CPlayerController::selectionNotEmpty() const {
    const Game* game = Game::s_game;
    const EntityList* selection = game && game->m_selection ? game->m_selection->GetCurrentSelection() : nullptr;
    return selection && !selection->IsEmpty();
}

void CPlayerController::PlayErrorSound(int error) {
    const char* race = raceName();
    // The range is checked before the suffix table is indexed, and without a known race no label
    // can be built, so the call stays silent.
    if (error < 0 || error >= EES_COUNT || !race)
        return;
    if (composeLabel("sfx_%s_alert_%s", race, playerController::ErrorSuffixes[error]))
        sounds().Play(m_soundName);
}

void CPlayerController::PlayAlertSound(int alertType) {
    const char* race = raceName();
    if (alertType < 0 || alertType >= ALERT_SOUND_COUNT || !race)
        return;
    // For a race named "x", alert 4 gives "sfx_x_alert_forces_under_attack".
    if (composeLabel("sfx_%s_alert_%s", race, playerController::AlertSuffixes[alertType]))
        sounds().Play(m_soundName);
}

void CPlayerController::PlayCustomCommandSound(const char* name, const vector3df& position) {
    if (!name)
        return;
    // "Build" stands for the race's own placing sound and is played without the position; other
    // names are used as labels unchanged.
    if (std::strcmp(name, "Build") == 0) {
        if (const char* race = raceName())
            if (composeLabel("sfx_%s_building_place%s", race, ""))
                sounds().Play(m_soundName);
        return;
    }
    // The length must be below the buffer's size to leave room for the terminator that strcpy
    // writes.
    if (std::strlen(name) >= sizeof(m_soundName)) {
        CGameLog::warning("The sound label \"%s\" does not fit %d characters; not played", name,
                          int(sizeof(m_soundName)) - 1);
        return;
    }
    std::strcpy(m_soundName, name);
    sounds().PlayPositioned(m_soundName, position);
}

void CPlayerController::PlayCommandSound(const char* kind, ManagedPtr<Entity> entity) {
    Game* game = Game::s_game;
    if (!game || !game->m_entityManager || !kind)
        return;
    EntityManager& manager = *game->m_entityManager;
    // With no entity given, one of the selection speaks for all: the highest importance wins, then
    // the higher typeId. Of importance 3 with types 7 and 9, type 9 is chosen; on a full tie the
    // first one stays.
    if (entity.IsNull()) {
        const EntityList* selection = game->m_selection ? game->m_selection->GetCurrentSelection() : nullptr;
        if (selection)
            for (int id : selection->GetIds()) {
                ManagedPtr<Entity> candidate = manager.FindEntity(id);
                if (!candidate || !candidate->m_props)
                    continue;
                const UnitProps& a = *candidate->m_props;
                const UnitProps* b = entity ? entity->m_props : nullptr;
                if (!b || a.importance > b->importance || (a.importance == b->importance && a.typeId > b->typeId))
                    entity = candidate;
            }
    }
    if (!entity || !entity->m_props)
        return;
    if (!entity->IsUnit() && !entity->IsBuilding() && !entity->IsObjective() && !entity->IsAttackableProps())
        return;
    const bool selecting = std::strcmp(kind, "Selection") == 0;
    // Selecting another player's entity gives the generic sound and not the unit's own.
    if (selecting && entity->m_playerId != game->m_mainPlayerId) {
        entity->PlaySound(manager, "sfx_generic_select");
        return;
    }
    if (selecting && entity->IsBuilding() && entity->GetDefaultInterfaceEventType() == Entity::EVENT_KEY_CONSTRUCTION) {
        if (const char* race = raceName())
            if (composeLabel("sfx_%s_building%s", race, ""))
                entity->PlaySound(manager, m_soundName);
        return;
    }
    const UnitProps& props = *entity->m_props;
    // The type name is preferred, so units that share one also share their labels.
    const char* name = props.typeName ? props.typeName : (props.name ? props.name : "");
    if (!composeLabel("sfx_%s_%s", name, kind))
        return;
    // Selection and command sounds go through the entity itself. A spawn sound is played at its
    // position whether or not it is visible; other kinds need it to be visible.
    if (selecting || std::strcmp(kind, "Command") == 0)
        entity->PlaySound(manager, m_soundName);
    else if (std::strcmp(kind, "Spawn") == 0 || entity->m_visible)
        sounds().PlayPositioned(m_soundName, entity->m_position);
}

// --- The save block.

RTSStream& operator<<(RTSStream& out, const CPlayerController& c) {
    // The order and widths must match operator>> exactly, since the block carries no field names.
    // Pointers are written as ids, with -1 for none.
    out << quarn::u8(c.m_isLocal) << quarn::s32(c.m_state) << quarn::s32(c.m_prevState) << quarn::u8(c.m_actionQueued)
        << quarn::s32(c.m_followEntity ? c.m_followEntity->GetId() : -1) << quarn::u8(c.m_followForced)
        << quarn::u8(c.m_inCinematic) << quarn::s32(c.m_fakeRectDuration);
    // The reader decides by the duration just written whether these fields follow.
    if (c.m_fakeRectDuration >= 0)
        out << quarn::s32(c.m_fakeRectRemaining) << c.m_fakeRectMin << c.m_fakeRectMax << c.m_hintSprite
            << quarn::s32(c.m_hintFrame) << quarn::s32(c.m_fakeRectMode);
    out << c.GetPosition() << quarn::s32(c.m_waypointDuration) << quarn::s32(c.m_waypoint ? c.m_waypoint->m_id : -1);
    // The reader makes the same test with the id it has just read, so the level's way-points must
    // be in place before this block is loaded.
    if (c.m_waypointDuration > 0 && c.m_waypoint) {
        out << c.m_segmentDuration << c.m_segmentRemaining << c.m_chainLength;
        CLevelMarkers::WriteWayPointRef(out, c.m_waypoint);
        out << c.m_waypointStart;
    }
    return out << quarn::u8(c.m_cameraOnController);
}

RTSStream& operator>>(RTSStream& in, CPlayerController& c) {
    // All fields go into locals first, so a block cut short leaves the controller as it was.
    quarn::u8 isLocal = 0, queued = 0, forced = 0, cinematic = 0, onController = 1;
    quarn::s32 state = 0, prevState = 0, follow = -1, fakeDuration = -1, fakeRemaining = 0, hintFrame = 0, mode = 0;
    quarn::s32 waypointDuration = 0, waypointId = -1;
    vector2df fakeMin, fakeMax;
    std::string hint;
    vector3df position, waypointStart;
    float segmentDuration = 0.f, segmentRemaining = 0.f, chainLength = 0.f;
    in >> isLocal >> state >> prevState >> queued >> follow >> forced >> cinematic >> fakeDuration;
    if (fakeDuration >= 0)
        in >> fakeRemaining >> fakeMin >> fakeMax >> hint >> hintFrame >> mode;
    in >> position >> waypointDuration >> waypointId;
    const CWayPointObject* waypoint =
        CLevel::m_instance && waypointId != -1 ? CLevel::m_instance->GetWayPoint(waypointId) : nullptr;
    if (waypointDuration > 0 && waypoint) {
        in >> segmentDuration >> segmentRemaining >> chainLength;
        if (CLevel::m_instance)
            waypoint = CLevel::m_instance->GetMarkers().ReadWayPointRef(in);
        in >> waypointStart;
    }
    in >> onController;
    if (in.HasError()) {
        CGameLog::error("saved game refused: the player controller's block is damaged or cut short");
        return in;
    }
    // Whether a controller is local is how it was made (its bus
    // subscription), not something a file can change.
    (void)isLocal;
    c.m_state = state;
    c.m_prevState = prevState;
    c.m_actionQueued = queued != 0;
    // The follow stays empty until PostLoadResolvePointers turns the saved id into an entity.
    c.m_followEntity = ManagedPtr<Entity>();
    c.m_pendingFollowId = follow;
    c.m_followForced = forced != 0;
    c.m_inCinematic = cinematic != 0;
    c.m_fakeRectDuration = fakeDuration;
    c.m_fakeRectRemaining = fakeRemaining;
    c.m_fakeRectMin = fakeMin;
    c.m_fakeRectMax = fakeMax;
    c.m_hintSprite = hint;
    c.m_hintFrame = hintFrame;
    c.m_fakeRectMode = mode;
    c.SetPosition(position);
    c.m_waypointDuration = waypointDuration;
    c.m_waypoint = waypoint;
    c.m_segmentDuration = segmentDuration;
    c.m_segmentRemaining = segmentRemaining;
    c.m_chainLength = chainLength;
    c.m_waypointStart = waypointStart;
    c.m_cameraOnController = onController != 0;
    // A walk whose chain the level no longer holds cannot go on.
    if (c.m_waypointDuration > 0 && (!c.m_waypoint || c.m_segmentDuration <= 0.f))
        c.m_waypointDuration = 0;
    return in;
}
