/*
 * Runs a pool of reusable ping slots, each playing, counting down to its next play, or free.
 * AddMinimapPing resolves an id to a position through the lookups and fills a free slot; Update
 * then moves the slot between playing and waiting until its repeats run out. A slot is free when
 * it is inactive with no countdown left, so code that ends a ping clears both.
 */
#include "Interface/Hud/CMinimapPings.h"

#include "Application/Log/CGameLog.h"
#include "Interface/CSpriteInstance.h"

using quarn::core::vector3df;

CMinimapPings::CMinimapPings(CSprite* sheet) : m_sheet(sheet), m_pings(1) {}

// Defined here because the header only forward-declares CSpriteInstance, and unique_ptr needs the
// complete type to delete it.
CMinimapPings::~CMinimapPings() {}

void CMinimapPings::SetLookups(TLookup wayPoints, TLookup objects) {
    m_wayPoints = std::move(wayPoints);
    m_objects = std::move(objects);
}

int CMinimapPings::FindEmptyMinimapPing() {
    for (size_t i = 0; i < m_pings.size(); ++i)
        if (!m_pings[i].active && m_pings[i].countdown < 1)
            return int(i);
    m_pings.emplace_back();
    return int(m_pings.size()) - 1;
}

int CMinimapPings::AddMinimapPing(int id, const vector3df& position, int type, int repeatDelay, int startDelay,
                                  int repeats) {
    vector3df at = position;
    int followed = 0;
    if (id != -1) {
        // Way points are tried first, so an id known to both lookups gives a fixed ping; only an
        // object's id is kept for following.
        if (m_wayPoints && m_wayPoints(id, at)) {
            CGameLog::debug("MinimapPing wp %d pos x %#.7g y %#.7g z %#.7g", id, at.X, at.Y, at.Z);
        } else if (m_objects && m_objects(id, at)) {
            CGameLog::debug("MinimapPing obj %d pos x %#.7g y %#.7g z %#.7g", id, at.X, at.Y, at.Z);
            followed = id;
        } else {
            CGameLog::warning("MinimapPing: nothing found with id %d", id);
            return -1;
        }
    }
    // Taken after the id resolves, so a failed lookup uses no slot, and before the reference
    // below, which growing the vector would invalidate.
    const int index = FindEmptyMinimapPing();
    MINIMAP_PING& ping = m_pings[size_t(index)];
    ping.followedId = followed;
    ping.repeats = repeats;
    ping.position = at;
    if (!ping.animation)
        ping.animation.reset(new CSpriteInstance(0, 0, m_sheet));
    ping.animation->SetAnim(type, true);
    ping.active = startDelay == 0;
    ping.countdown = startDelay;
    ping.repeatDelay = repeatDelay;
    return index;
}

void CMinimapPings::StopMinimapPing(int slot) {
    for (size_t i = 0; i < m_pings.size(); ++i) {
        if (slot != -1 && size_t(slot) != i)
            continue;
        m_pings[i].active = false;
        m_pings[i].countdown = 0;
        m_pings[i].repeatDelay = 0;
    }
}

void CMinimapPings::Update(int frameMs) {
    for (MINIMAP_PING& ping : m_pings) {
        if (ping.active) {
            if (ping.followedId > 0) {
                vector3df at;
                if (m_objects && m_objects(ping.followedId, at)) {
                    ping.position = at;
                } else {
                    ping.active = false;
                    ping.countdown = 0;
                    ping.repeatDelay = 0;
                    continue;
                }
            }
            if (!ping.animation)
                continue;
            ping.animation->UpdateAnim();
            if (!ping.animation->IsAnimEnded())
                continue;
            ping.active = false;
            // With a delay of 1000 and updates of 33 ms the wait lasts 31 updates: 30 leave 10 ms,
            // the next restarts the ping.
            ping.countdown = ping.repeatDelay;
            // Repeats of 3 count down 2, 1, 0 as plays finish; at 0 the cleared countdown frees
            // the slot.
            if (ping.repeats > 0 && --ping.repeats == 0) {
                ping.countdown = 0;
                ping.repeatDelay = 0;
            }
        } else if (ping.countdown >= 1) {
            ping.countdown -= frameMs;
            if (ping.countdown <= 0) {
                ping.active = true;
                if (ping.animation)
                    ping.animation->SetAnim(ping.animation->m_anim, true);
            }
        }
    }
}
