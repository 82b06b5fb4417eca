/*
 * Draws laser and lightning beams for shots and fences with objects from one pool. StartLightning
 * takes and dresses a beam, UpdateLightning stretches and shows it or gives it back, and both the
 * shot and the fence code are built on these two. UpdateProjectiles matches the list of flying
 * shots against records kept by id, while fences sit in a vector whose positions follow the
 * caller's indexes. Before a stored beam is reused or freed, the pool is asked whether it is still
 * handed out, since it may have been taken back meanwhile.
 */
#include "Gamestates/Level/CWorldBeams.h"

#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CWorldMarkers.h"
#include "Quarn/SceneNodes/CLaserSceneNode.h"

#include "quarn/video/driver/ITexture.h"

#include <algorithm>

using quarn::core::vector3df;

namespace {

// How a beam type looks: its texture, half-width and frame sheet.
struct SBeamLook {
    const char* texture;
    int halfWidth;
    int second;
    quarn::u16 columns, rows, third;
    quarn::u32 periodMs;
};

const SBeamLook kLightningLook = {"lightning_effect.tga", 75, 20, 1, 4, 4, 200};
const SBeamLook kLaserLook = {"laser_01.tga", 20, 20, 1, 1, 4, 200};

// The flicker of a burning fence, -2 to 2.
const int kFenceFlicker = 5;

// Keeps the beam out of the pool, so it can be shown again later. Null is accepted because
// StartLightning returns it when the pool is empty.
void hideBeam(CGameObject* object) {
    if (!object)
        return;
    object->SetVisible(false);
    object->Enable(false);
}

} // namespace

CGameObject* CWorldBeams::StartLightning(CLevel& level, int type) {
    if (type != LIGHTNING && type != LASER)
        return nullptr;
    CGameObject* beam = level.GetPoolObject(BEAM_POOL);
    if (!beam)
        return nullptr;
    // Lightning and laser share one pool, so texture, size and frame animation are set on each
    // start; the object may last have been the other type.
    const SBeamLook& look = type == LIGHTNING ? kLightningLook : kLaserLook;
    if (CLaserSceneNode* laser = CGameObjectSceneHost::LaserOf(beam->GetSceneNode())) {
        CGameObjectSceneHost* host = CGameObjectSceneHost::Installed();
        // Without an installed host the node is still set up, with a null texture.
        laser->initNode(host ? host->GetTexture(look.texture) : boost::intrusive_ptr<quarn::video::ITexture>(),
                        look.halfWidth, look.second);
        laser->InitTexAnim(look.columns, look.rows, look.third, look.periodMs, 0);
    }
    if (type == LASER)
        if (IGameObjectNode* node = beam->GetSceneNode())
            node->SetRenderLayer(LASER_LAYER);
    return beam;
}

void CWorldBeams::UpdateLightning(CLevel& level, CGameObject* beam, const vector3df& from, const vector3df& to,
                                  bool free) {
    if (!beam)
        return;
    // When freeing, the two points are ignored, which is why release passes empty vectors.
    if (free) {
        level.StopAndFreePoolObject(beam);
        return;
    }
    // The object stands at the beam's end, where its node is put.
    beam->SetPosition(to);
    if (CLaserSceneNode* laser = CGameObjectSceneHost::LaserOf(beam->GetSceneNode()))
        laser->setDirectionAndPosition(from, to);
    beam->Enable(true);
    beam->SetVisible(true);
}

void CWorldBeams::Forget() {
    m_level = nullptr;
    m_projectiles.clear();
    m_fences.clear();
}

// Compares addresses only, so Forget has to be called when a level ends, before another one could
// take the same address.
void CWorldBeams::bind(CLevel& level) {
    if (m_level == &level)
        return;
    Forget();
    m_level = &level;
}

// Takes the slot by reference and empties it in either case. An object the pool has already
// reclaimed is not freed a second time.
void CWorldBeams::release(CLevel& level, CGameObject*& beam) {
    if (CWorldMarkers::IsHandedOut(level, BEAM_POOL, beam))
        UpdateLightning(level, beam, vector3df(), vector3df(), true);
    beam = nullptr;
}

// Slot 0 holds the shot's own beam and slot 1 + i the chain's jump i. With two victims, slot 1
// runs from the target to the first and slot 2 from the first to the second.
void CWorldBeams::drawShot(CLevel& level, const Projectile& shot, SShotBeams& record) {
    const int warhead = shot.m_state.warhead;
    CGameObject*& main = record.beams[0];
    if (!shot.m_state.visible) {
        release(level, main);
        return;
    }
    if (main && !CWorldMarkers::IsHandedOut(level, BEAM_POOL, main))
        main = nullptr;
    // If the pool is empty the slot stays null, UpdateLightning skips it, and the next update
    // tries again.
    if (!main)
        main = StartLightning(level, warhead);
    const vector3df lift(0.f, 0.f, warhead == LIGHTNING ? float(LIGHTNING_LIFT) : 0.f);
    UpdateLightning(level, main, shot.m_state.launchPoint + lift, shot.m_state.targetPoint + lift, false);
    if (warhead != LIGHTNING)
        return;
    // The chain: from the target on, one beam to each victim in turn; a
    // victim that has gone leaves the chain where it was.
    const vector3df chainLift(0.f, 0.f, float(CHAIN_LIFT));
    // The chain starts at targetPosition, whereas the main beam ends at targetPoint.
    vector3df from = shot.m_state.targetPosition + chainLift;
    for (int i = 0; i < shot.m_state.chainCount && i < Projectile::MAX_VICTIMS; ++i) {
        CGameObject*& link = record.beams[1 + i];
        const Entity* victim = shot.m_victims[i].get();
        // The start point is not moved here: if the first of two victims is gone, the second one's
        // beam starts at the target.
        if (!victim) {
            release(level, link);
            continue;
        }
        if (link && !CWorldMarkers::IsHandedOut(level, BEAM_POOL, link))
            link = nullptr;
        if (!link)
            link = StartLightning(level, LIGHTNING);
        const vector3df to = victim->m_position + chainLift;
        UpdateLightning(level, link, from, to, false);
        // Moves on even when no beam could be had for this jump, so the following ones still start
        // at the right victim.
        from = to;
    }
}

// Marks and sweeps: each record is first set unseen, flying beam shots mark theirs, and whatever
// stays unmarked is released. An empty list therefore gives back the beams of all shots.
void CWorldBeams::UpdateProjectiles(CLevel& level, const Projectile* flying) {
    bind(level);
    for (SShotBeams& record : m_projectiles)
        record.seen = false;
    for (const Projectile* shot = flying; shot; shot = shot->m_next) {
        const int warhead = shot->m_state.warhead;
        if (warhead != LIGHTNING && warhead != LASER)
            continue;
        auto found = std::find_if(m_projectiles.begin(), m_projectiles.end(),
                                  [shot](const SShotBeams& r) { return r.id == shot->m_id; });
        if (found == m_projectiles.end()) {
            SShotBeams record = {shot->m_id, {}, false};
            m_projectiles.push_back(record);
            // Fetched again because push_back may move the vector's storage and invalidate the
            // iterator.
            found = m_projectiles.end() - 1;
        }
        found->seen = true;
        drawShot(level, *shot, *found);
    }
    // Shots that no longer fly give all their beams back.
    for (size_t i = m_projectiles.size(); i-- > 0;)
        if (!m_projectiles[i].seen)
            ReleaseProjectile(level, m_projectiles[i].id);
}

// Stops at the first match, as UpdateProjectiles keeps one record per id. An unknown id does
// nothing.
void CWorldBeams::ReleaseProjectile(CLevel& level, int projectileId) {
    bind(level);
    for (size_t i = 0; i < m_projectiles.size(); ++i) {
        if (m_projectiles[i].id != projectileId)
            continue;
        for (CGameObject*& beam : m_projectiles[i].beams)
            release(level, beam);
        m_projectiles.erase(m_projectiles.begin() + long(i));
        return;
    }
}

CGameObject* CWorldBeams::GetProjectileBeam(int projectileId, int entry) const {
    for (const SShotBeams& record : m_projectiles)
        if (record.id == projectileId)
            return entry >= 0 && entry < Projectile::GRAPHICS ? record.beams[entry] : nullptr;
    return nullptr;
}

void CWorldBeams::AddFence(CLevel& level, int index) {
    bind(level);
    // A negative index or one past the end appends. With three fences, index 1 inserts and moves
    // the old 1 and 2 up to 2 and 3, while -1 or 7 becomes 3.
    if (index < 0 || size_t(index) > m_fences.size())
        index = int(m_fences.size());
    CGameObject* beam = StartLightning(level, LASER);
    // A fence starts off: its beam shows once it burns.
    hideBeam(beam);
    // A null beam is inserted too: the slot keeps later fences at their proper index even though
    // this one has nothing to show.
    m_fences.insert(m_fences.begin() + index, beam);
}

// Later fences move down by one, so the caller's own indexes must shift in the same way.
void CWorldBeams::RemoveFence(CLevel& level, int index) {
    bind(level);
    if (index < 0 || size_t(index) >= m_fences.size())
        return;
    release(level, m_fences[size_t(index)]);
    m_fences.erase(m_fences.begin() + index);
}

void CWorldBeams::ShowFence(CLevel& level, int index, const vector3df& a, const vector3df& b) {
    bind(level);
    CGameObject* beam = GetFenceBeam(index);
    if (!beam || !CWorldMarkers::IsHandedOut(level, BEAM_POOL, beam))
        return;
    // The remainder 0 to 4 becomes -2 to 2; a remainder of 3, for example, lifts the beam by 1.
    // One draw serves both ends, so the beam keeps its slope.
    const vector3df flicker(0.f, 0.f, float(CPresentationRandom::getRand() % kFenceFlicker - 2));
    UpdateLightning(level, beam, a + flicker, b + flicker, false);
}

// The beam stays reserved for the fence, ready for the next ShowFence.
void CWorldBeams::HideFence(CLevel& level, int index) {
    bind(level);
    CGameObject* beam = GetFenceBeam(index);
    if (beam && CWorldMarkers::IsHandedOut(level, BEAM_POOL, beam))
        hideBeam(beam);
}

// Null stands both for an index out of range and for a fence that got no beam.
CGameObject* CWorldBeams::GetFenceBeam(int index) const {
    return index >= 0 && size_t(index) < m_fences.size() ? m_fences[size_t(index)] : nullptr;
}
