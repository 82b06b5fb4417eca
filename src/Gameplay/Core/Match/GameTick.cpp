// The match's tick: one fixed step of match time, as a list of phases.
//
// Order matters and is kept exactly: players, obstacle-disc expiry and the
// pulse; the commander (which moves every entity and runs the commands due);
// projectiles and laser fences; then the terrain side, rebuilt from where the
// entities now stand: occupancy cleared, ground-unit snapshot, every entity's
// pass (live ones, then dead ones), fog fade; the computer players run last,
// so that they see this tick's fog and positions.
//
// The tick never changes m_time: the level adds the tick's length before the
// call, and a multiplayer tick that cannot run is taken back
// (TakeBackTick), so match time counts only ticks that ran. Nothing here
// draws from any random generator; the flicker of the fence beams is the
// presentation's own.

#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"
#include "Gameplay/Core/Seams/IGameStateStack.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cmath>

namespace {

// The debug computer player: a skirmish player with the skirmish
// arguments and race 0 (found from the player's own buildings), playing
// the local player whose slot holds it.
const int kDebugAIRace = 0;
const int kDebugAIKind = 1;
const int kDebugAIDifficulty = 3;
const int kDebugAIPattern = -1;

// A fence whose ends are closer than this on x runs along y.
const float kFenceAxisThreshold = 40.f;
// Targets of selected units are highlighted in the second half of every second.
const int kHighlightPeriod = 1000;
const int kHighlightFrom = 500;

quarn::core::vector3df Midpoint(const quarn::core::vector3df& a, const quarn::core::vector3df& b) {
    return quarn::core::vector3df((a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f, (a.Z + b.Z) * 0.5f);
}

} // namespace

void Game::Update(quarn::u32 dt) {
    if (m_level && !m_level->IsGameUpdateEnabled())
        return;
    if (m_replay && m_replay->IsRecording())
        m_replay->SaveFrameLength(dt);
    UpdateDebugComputerPlayer();
    // A player's update may add players: the count is read every time.
    for (int i = 0; i < m_playerCount && i < (int)m_players.size(); ++i)
        m_players[(size_t)i]->Update(*this, (int)dt);
    if (dt == 0)
        return;

    ExpireObstacleDisc();
    UpdatePulse(dt);
    if (m_commander)
        m_commander->Update(dt);
    if (m_level)
        m_level->BeginUpdateSelectionObjects();
    UpdateProjectiles(dt);
    UpdateLaserFences(dt);
    HighlightSelectionTargets();
    if (m_terrain)
        m_terrain->ResetEntityMatrix();
    BuildUnitSnapshot();
    UpdateEntities(dt);
    if (m_terrain)
        m_terrain->UpdateVisibility((int)dt);
    if (m_level) {
        m_level->EndUpdateSelectionObjects();
        m_level->UpdateFrozenObjectsVisibility();
    }
    RunComputerPlayers();
}

void Game::TakeBackTick() {
    m_time -= m_lastTickLength;
    m_stopTicking = true;
}

// The "HAVE_AI" switch gives the local player a computer player while it is
// on and takes it away when it goes off.
void Game::UpdateDebugComputerPlayer() {
    if (m_mainPlayerId < 0 || m_mainPlayerId >= AI_SLOTS || !m_level)
        return;
    IAIExecutor*& slot = m_aiExecutors[m_mainPlayerId];
    if (!m_level->IsDebugAIEnabled()) {
        delete slot;
        slot = nullptr;
        return;
    }
    if (slot)
        return;
    slot = m_level->CreateAIExecutor(m_mainPlayerId, kDebugAIRace, kDebugAIKind, kDebugAIDifficulty,
                                     kDebugAIPattern);
    if (!slot)
        return;
    // The computer player's bookkeeping starts afresh on the units it takes over.
    GamePlayer* local = GetPlayerById(m_mainPlayerId, true);
    if (!local)
        return;
    for (const CHandleList* owned : {&local->buildings, &local->units}) {
        for (const ManagedPtr<Entity>& handle : *owned) {
            if (Entity* e = handle.get()) {
                e->m_aiWord1 = 0;
                e->m_aiWord2 = 0;
            }
        }
    }
}

// One disc at most per tick: the first whose jumper is gone or has landed.
void Game::ExpireObstacleDisc() {
    for (std::vector<FakeCollision>::iterator it = m_fakeCollisions.begin(); it != m_fakeCollisions.end(); ++it) {
        const Entity* owner = it->owner.get();
        if (!owner || !owner->m_jumping) {
            m_fakeCollisions.erase(it);
            return;
        }
    }
}

// Bounces between about -dt and 600 + dt: the step flips once the value,
// read as unsigned, passes the limit, which a negative value also does.
void Game::UpdatePulse(quarn::u32 dt) {
    const int value = int(quarn::u32(m_pulseValue) + quarn::u32(m_pulseStep) * dt);
    if (quarn::u32(value) > quarn::u32(PULSE_LIMIT))
        m_pulseStep = -m_pulseStep;
    m_pulseValue = value;
}

// A finished projectile goes back to the free pool, so the pool never shrinks.
void Game::UpdateProjectiles(quarn::u32 dt) {
    Projectile** link = &m_activeProjectiles;
    while (Projectile* projectile = *link) {
        if (projectile->Update(*this, dt)) {
            link = &projectile->m_next;
            continue;
        }
        *link = projectile->m_next;
        ReleaseProjectile(projectile);
    }
    if (m_level)
        m_level->UpdateProjectileGraphicObjects(m_activeProjectiles, dt);
}

void Game::UpdateLaserFences(quarn::u32 dt) {
    const int step = (int)dt;
    for (size_t i = 0; i < m_laserFences.size(); ++i) {
        LaserFence& fence = m_laserFences[i];
        const int index = (int)i;
        if (fence.active) {
            if (m_level)
                m_level->ShowFenceEffect(index, fence.pointA, fence.pointB);
            if (fence.countdown > 0) {
                fence.countdown -= step;
                BurnUnitsCrossingFence(fence);
                continue;
            }
            fence.active = 0;
            fence.countdown = fence.offTime;
            if (m_level) {
                m_level->HideFenceEffect(index);
                m_level->PlaySoundEvent("sfx_laser_barrier_deactivate", Midpoint(fence.pointA, fence.pointB), true);
            }
            continue;
        }
        if (fence.countdown > 0) {
            fence.countdown -= step;
            continue;
        }
        fence.active = 1;
        fence.countdown = fence.onTime;
        if (m_level)
            m_level->PlaySoundEvent("sfx_laser_barrier_activate", Midpoint(fence.pointA, fence.pointB), false);
    }
}

// A unit is hit when its centre lies strictly between the ends along the
// fence and within half its size (at least 60, halved) across it. Flyers pass.
void Game::BurnUnitsCrossingFence(const LaserFence& fence) {
    if (!m_entityManager || (m_level && m_level->IsGodMode()))
        return;
    const quarn::core::vector3df& a = fence.pointA;
    const quarn::core::vector3df& b = fence.pointB;
    const bool alongY = std::fabs(a.X - b.X) < kFenceAxisThreshold;
    const float acrossMid = alongY ? (a.X + b.X) / 2.f : (a.Y + b.Y) / 2.f;
    const float alongLow = alongY ? std::min(a.Y, b.Y) : std::min(a.X, b.X);
    const float alongHigh = alongY ? std::max(a.Y, b.Y) : std::max(a.X, b.X);

    // A death may move the unit off its owner's list while it is walked.
    EntityManager::CListWalk walk(*m_entityManager);
    for (int p = 0; p < m_playerCount && p < (int)m_players.size(); ++p) {
        for (const ManagedPtr<Entity>& handle : m_entityManager->GetPlayerUnitsByIndex(p)) {
            Entity* unit = handle.get();
            if (!unit || unit->m_layer != EML_GROUND)
                continue;
            const int half = std::max(unit->m_halfSize, (int)FENCE_MIN_UNIT_SIZE) / 2;
            const float across = alongY ? unit->m_position.X : unit->m_position.Y;
            const float along = alongY ? unit->m_position.Y : unit->m_position.X;
            if (!(float(half) > std::fabs(across - acrossMid)) || !(alongLow < along && along < alongHigh))
                continue;
            unit->SetHealth(unit->m_health - float(FENCE_DAMAGE));
            if (unit->m_health > 0.f)
                continue;
            ActionDeath::Give(*unit, false);
        }
    }
}

// The entity pass draws the highlight and clears it again.
void Game::HighlightSelectionTargets() {
    const EntityList* selection = m_selection ? m_selection->GetCurrentSelection() : nullptr;
    if (!selection || !m_entityManager || m_time % kHighlightPeriod <= kHighlightFrom)
        return;
    for (int id : selection->GetIds()) {
        const Entity* selected = m_entityManager->FindEntity(id).get();
        if (!selected || selected->m_targetId == -1)
            continue;
        if (Entity* target = m_entityManager->FindEntity(selected->m_targetId).get())
            target->m_highlighted = 1;
    }
}

// Ground units in list order. The collision test sees only the first
// UNIT_SNAPSHOT_SIZE; the rest, and every flyer, carry index -1 so that no
// unit skips another's entry as its own.
void Game::BuildUnitSnapshot() {
    int count = 0;
    if (m_entityManager) {
        for (const ManagedPtr<Entity>& handle : m_entityManager->GetUnits()) {
            Entity* unit = handle.get();
            if (!unit)
                continue;
            if (unit->m_layer != EML_GROUND || count >= UNIT_SNAPSHOT_SIZE) {
                unit->m_snapshotIndex = -1;
                continue;
            }
            unit->m_snapshotIndex = count;
            m_unitSnapshot[count] = SUnitSnapshot{unit->m_position.X, unit->m_position.Y, float(unit->m_microX),
                                                  float(unit->m_microY), unit->m_microHalfSize};
            m_entityManager->SetSnapshotHandle(count, handle);
            ++count;
        }
    }
    m_unitSnapshotCount = count;
}

void Game::UpdateEntities(quarn::u32 dt) {
    m_onScreenCount = 0;
    if (!m_entityManager)
        return;
    EntityManager::CListWalk walk(*m_entityManager);
    for (const ManagedPtr<Entity>& handle : m_entityManager->GetEntities())
        UpdateEntity(handle, dt, true);
    for (const ManagedPtr<Entity>& handle : m_entityManager->GetDeadEntities())
        UpdateEntity(handle, dt, false);
}

void Game::RunComputerPlayers() {
    for (IAIExecutor* executor : m_aiExecutors)
        if (executor)
            executor->Update();
}

bool Game::UpdateMultiplayer(quarn::u32 dt) {
    m_turnReady = true;
    IRTSMpManager* mp = m_level ? m_level->GetMultiplayerManager() : nullptr;
    if (!mp) {
        CGameLog::error("Multiplayer tick without a multiplayer session");
        return PushConnectionLost(IGameStateStack::CONNECTION_LOST_PEER);
    }
    if (!mp->IsBluetoothTransport() && !mp->IsWLanEnabled() && mp->IsLocal()) {
        mp->CommsLog(IRTSMpManager::LOG_INFO, "UpdateMultiplayer !MP_IsWLanEnabled - local");
        return PushConnectionLost(IGameStateStack::CONNECTION_LOST_NO_WLAN);
    }
    mp->HandleIncomingMessages();
    if (mp->IsOutOfSync())
        return EndOutOfSync(*mp);

    if (mp->IsServer()) {
        if (mp->IsStalled())
            m_turnReady = false;
        else if (m_turnReady)
            UpdateLockstepTick(*mp, dt);
    } else {
        // An incomplete turn has already been taken back by the check.
        if (!mp->ClientCheckTurnStatus())
            m_turnReady = false;
        if (mp->HasDroppedConnection()) {
            if (!mp->IsStalled())
                mp->DecrementFrameCounter();
            mp->AttemptReconnect();
            m_turnReady = false;
        } else if (m_turnReady) {
            UpdateLockstepTick(*mp, dt);
        }
    }
    if (mp->IsOutOfSync())
        return EndOutOfSync(*mp);

    if (mp->IsConnected()) {
        if (!mp->IsServer())
            mp->ClientSendCommands();
        else if (mp->ServerCheckTurnStatus())
            mp->ServerSendCommands();
        if (mp->UpdateLobbyConnectionStatus() != 0)
            return PushConnectionLost(IGameStateStack::CONNECTION_LOST_LOBBY);
        return false;
    }
    // A local host whose peer has left plays on alone.
    if (mp->IsServer() && mp->IsLocal()) {
        mp->CommsLog(IRTSMpManager::LOG_INFO, "UpdateMultiplayer - the other player has quit");
        return false;
    }
    mp->CommsLog(IRTSMpManager::LOG_INFO, "UpdateMultiplayer - ConnectionLost");
    return PushConnectionLost(IGameStateStack::CONNECTION_LOST_PEER);
}

void Game::UpdateLockstepTick(IRTSMpManager& mp, quarn::u32 dt) {
    Update(dt);
    mp.OnTickSimulated();
}

bool Game::EndOutOfSync(IRTSMpManager& mp) {
    mp.CommsLog(IRTSMpManager::LOG_ERROR, "UpdateMultiplayer - out of sync");
    return PushConnectionLost(IGameStateStack::CONNECTION_LOST_OUT_OF_SYNC);
}

bool Game::PushConnectionLost(int reason) {
    IGameStateStack* stack = m_level ? m_level->GetStateStack() : nullptr;
    if (stack)
        stack->PushConnectionLost(reason);
    else
        CGameLog::warning("No state stack: connection-lost screen (reason %d) not shown", reason);
    return true;
}
