/*
 * Plays the Chronosphere and mega unit animations on objects borrowed from the level's pools.
 * AddChronosphere and DrawMegaUnitAnim take an object, start its clip and record it; Update, run
 * once a frame, moves the records on and gives objects back. A sphere ends by its own clock,
 * whereas a jump ends only after FreeJump has marked it and its clip has run out. Calls that take
 * a level first bind to it, which discards the records of any other level.
 */
#include "Gamestates/Level/CWorldAnimations.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gamestates/Level/CWorldMarkers.h"

#include <algorithm>

using quarn::core::vector3df;

namespace {

// Every animation here faces the world's y axis, z up.
void placeShown(CGameObject& element, const vector3df& at) {
    if (IGameObjectNode* node = element.GetSceneNode())
        node->SetRenderLayer(CWorldAnimations::ANIMATION_LAYER);
    element.SetOrientation(vector3df(0.f, 1.f, 0.f), vector3df(0.f, 0.f, 1.f));
    element.SetPosition(at);
    element.Enable(true);
    element.SetVisible(true);
}

// The clip plays once, from its start; clip 0 when the name is unknown.
void playOnce(CGameObject& element, const char* clip) {
    element.PlayAnimationForce(clip);
    element.SetCurrentAnimationLoop(false);
}

// Played out: an element without clips has nothing to wait for.
bool playedOut(CGameObject& element) {
    IAnimationComponent* animation = element.GetAnimation();
    const SAnimationController* controller = animation ? animation->GetController() : nullptr;
    return !controller || controller->clipId < 0 || (controller->ended && !controller->loop);
}

} // namespace

void CWorldAnimations::Forget() {
    m_level = nullptr;
    m_spheres.clear();
    m_jumps.clear();
}

// Only the address is compared, and the stored pointer is never followed. Forget therefore has to
// be called when a level ends, as a later one could be created at the same address.
void CWorldAnimations::bind(CLevel& level) {
    if (m_level == &level)
        return;
    Forget();
    m_level = &level;
}

CGameObject* CWorldAnimations::AddChronosphere(CLevel& level, const vector3df& at, int durationMs) {
    bind(level);
    CGameObject* element = level.GetPoolObject(CHRONOSPHERE_POOL);
    if (!element)
        return nullptr;
    playOnce(*element, "spawn");
    placeShown(*element, at);
    // The duration is stored twice: one copy counts down in Update, the other stays fixed to
    // measure how long the sphere has been open.
    m_spheres.push_back({element, durationMs, durationMs, SPAWNING});
    return element;
}

CGameObject* CWorldAnimations::DrawMegaUnitAnim(CLevel& level, int pool, int playerId, const vector3df& at,
                                                int remaining) {
    bind(level);
    IGameObjectHost* host = CGameObject::GetHost();
    if (host)
        host->SetTexturePlayer(playerId);
    CGameObject* element = level.GetPoolObject(pool);
    if (!element)
        return nullptr;
    // The object may have served another player before, so its node is recoloured on each use.
    if (host && element->GetSceneNode())
        host->RecolourNode(element->GetSceneNode(), playerId);
    playOnce(*element, "jump");
    IAnimationComponent* animation = element->GetAnimation();
    const SAnimationController* controller = animation ? animation->GetController() : nullptr;
    // A jump resumed from a saved game picks up where it was.
    if (remaining != -1 && controller)
        element->SetAnimTime(std::max(0, controller->clipLength - remaining));
    placeShown(*element, at);
    m_jumps.push_back({element, pool, false});
    return element;
}

void CWorldAnimations::ShowJump(CLevel& level, CGameObject* jump, bool shown) {
    bind(level);
    // A released jump no longer follows visibility changes, and an object its pool has already
    // taken back is left alone.
    for (const SJump& j : m_jumps)
        if (j.element == jump && !j.released && CWorldMarkers::IsHandedOut(level, j.pool, jump))
            jump->SetVisible(shown);
}

// Only marks the jump. The object goes back in a later Update, once its clip is over.
void CWorldAnimations::FreeJump(CLevel& level, CGameObject* jump) {
    bind(level);
    for (SJump& j : m_jumps)
        if (j.element == jump)
            j.released = true;
}

// Stays true for a released jump until Update removes its record.
bool CWorldAnimations::IsJumpPlaying(const CGameObject* jump) const {
    return std::any_of(m_jumps.begin(), m_jumps.end(), [jump](const SJump& j) { return j.element == jump; });
}

void CWorldAnimations::Update(CLevel& level, int dt) {
    bind(level);
    for (size_t i = 0; i < m_spheres.size();) {
        SChronosphere& sphere = m_spheres[i];
        sphere.remaining -= dt;
        // The pool may have taken the object back by itself; then only the record goes and the
        // object is not touched.
        if (!CWorldMarkers::IsHandedOut(level, CHRONOSPHERE_POOL, sphere.element)) {
            m_spheres.erase(m_spheres.begin() + long(i));
            continue;
        }
        if (sphere.remaining <= 0) {
            level.StopAndFreePoolObject(sphere.element);
            m_spheres.erase(m_spheres.begin() + long(i));
            continue;
        }
        // For a sphere of 5000 ms the limit is 4301, so it turns idle once 4300 ms or less remain,
        // and starts closing at 700. Only one state change happens per frame, so a sphere of 1000
        // ms turns idle at 300 and closes on the next frame.
        if (sphere.state == SPAWNING && sphere.remaining < sphere.total - (CHRONOSPHERE_PHASE_MS - 1)) {
            sphere.state = IDLE;
            sphere.element->PlayAnimationForce("idle");
            sphere.element->SetCurrentAnimationLoop(true);
        } else if (sphere.state == IDLE && sphere.remaining <= CHRONOSPHERE_PHASE_MS) {
            sphere.state = DISAPPEARING;
            playOnce(*sphere.element, "disapear");
        }
        ++i;
    }
    // Runs backwards so that an erase shifts only entries already handled. A jump not yet released
    // stays even if its clip has ended.
    for (size_t i = m_jumps.size(); i-- > 0;) {
        SJump& jump = m_jumps[i];
        const bool out = CWorldMarkers::IsHandedOut(level, jump.pool, jump.element);
        if (out && !(jump.released && playedOut(*jump.element)))
            continue;
        if (out)
            level.StopAndFreePoolObject(jump.element);
        m_jumps.erase(m_jumps.begin() + long(i));
    }
}
