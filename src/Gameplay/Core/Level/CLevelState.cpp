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
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Sync/StateFields.h"

namespace {

void visitIds(IStateSink& s, const char* count, const char* name, const std::vector<int>& ids) {
    s.Int(count, (int64_t)ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        s.Element(name, (int64_t)i, ids[i]);
}

// Everything a trigger's test reads or carries to the next tick.
void VisitTrigger(IStateSink& s, const CTriggerComponent& trigger) {
    s.Int("active", trigger.IsActive());
    s.Int("kind", trigger.GetKind());
    s.Text("expression", trigger.GetExpression());
    s.Int("perEntity", trigger.GetPerEntityMode());
    s.Int("fireOnce", trigger.IsFireOnce());
    s.Int("cameraState", trigger.GetCameraState());
    s.Int("delay", trigger.GetDelay());
    s.Int("activationTime", trigger.GetActivationTime());
    s.Int("hasShape", trigger.HasShape());
    const CGameObject::AABB box = trigger.GetBoundingBox();
    s.Float("minX", box.minimum.X);
    s.Float("minY", box.minimum.Y);
    s.Float("minZ", box.minimum.Z);
    s.Float("maxX", box.maximum.X);
    s.Float("maxY", box.maximum.Y);
    s.Float("maxZ", box.maximum.Z);
    for (int kind = 0; kind < CTriggerComponent::ECB_COUNT; ++kind)
        s.Element("callback", kind, trigger.GetCallback(kind));
    visitIds(s, "watchedCount", "watched", trigger.GetWatched());
    visitIds(s, "insideCount", "inside", trigger.GetInside());
}

} // namespace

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
        if (const CTriggerComponent* area = dynamic_cast<const CTriggerComponent*>(&trigger))
            VisitTrigger(s, *area);
    }
    {
        CStateGroup g(s, "script");
        s.Int("perTickFunction", m_perTickFunction);
        s.Int("eventTextId", m_eventTextId);
        s.Int("timerStart", m_scriptTimerStart);
        s.Int("timerDuration", m_scriptTimerDuration);
        s.Int("timerCallbackCount", (int64_t)m_timerCallbacks.size());
        int64_t index = 0;
        for (const SCRIPT_TIMER_CALLBACK& callback : m_timerCallbacks) {
            CStateGroup c(s, "timerCallback", index++);
            s.Int("time", callback.time);
            s.Text("name", callback.name);
        }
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
