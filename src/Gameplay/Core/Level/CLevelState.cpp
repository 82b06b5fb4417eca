// The level's part of the match's state walk (MatchState.h): what the
// level keeps that later ticks read. Way points carry the base teams the
// spawn draw may have swapped; triggers run every tick; the script's
// per-tick function runs every tick, and the event text it sets decides
// how the mission ends (the end's countdown runs by frames, not ticks).
// The remembered images follow the local player's fog, so only the
// device's view holds them. The script's own variables live in its
// interpreter, which the level does not hold.
#include "Gameplay/Core/Level/CLevel.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Sync/StateFields.h"

void CLevel::VisitState(IStateSink& s) const {
    const auto& wayPoints = m_markers.GetWayPoints();
    s.Int("wayPointCount", (int64_t)wayPoints.size());
    for (size_t i = 0; i < wayPoints.size(); ++i) {
        const CWayPointObject& point = *wayPoints[i];
        CStateGroup g(s, "wayPoint", (int64_t)i);
        s.Int("id", point.m_id);
        s.Float("x", point.m_position[0]);
        s.Float("y", point.m_position[1]);
        s.Float("z", point.m_position[2]);
        s.Int("next", point.m_next);
        s.Int("baseLocation", point.m_baseLocation);
        s.Int("team", point.m_team);
    }
    s.Int("spawnTeamsRandomised", m_spawnTeamsRandomised);
    s.Int("triggerCount", (int64_t)m_triggerComponents.size());
    for (size_t i = 0; i < m_triggerComponents.size(); ++i) {
        const IComponent& trigger = *m_triggerComponents[i];
        CStateGroup g(s, "trigger", (int64_t)i);
        s.Int("object", trigger.GetOwner() ? trigger.GetOwner()->GetID() : -1);
        s.Int("type", trigger.GetType());
        s.Int("enabled", trigger.IsEnabled());
        trigger.VisitState(s);
    }
    {
        CStateGroup g(s, "script");
        s.Int("perTickFunction", m_perTickFunction);
        s.Int("eventTextId", m_eventTextId);
    }
    if (!s.TakesDeviceView())
        return;
    s.Int("frozenCount", (int64_t)m_frozenObjects.size());
    for (size_t i = 0; i < m_frozenObjects.size(); ++i) {
        const SFrozenObject& frozen = *m_frozenObjects[i];
        CStateGroup g(s, "frozen", (int64_t)i);
        s.Int("object", frozen.object ? frozen.object->GetID() : -1);
        s.Int("tile", frozen.tile);
        s.Int("owner", frozen.owner);
        s.Int("radius", frozen.radius);
    }
}
