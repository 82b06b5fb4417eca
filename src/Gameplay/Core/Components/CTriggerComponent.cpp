/*
 * Tests the camera or a set of watched entities against an area on each update and starts script
 * callbacks for what changed. Load takes the record and looks up the callbacks, Init then reads
 * that record and builds the area from the owner's box or cylinder, and Update stays idle until
 * host, record and shape are all there. The tests only collect (callback, entity) pairs, which
 * Update then fires. What one tick leaves in m_cameraState or m_inside is what the next tick
 * compares against.
 */
#include "Gameplay/Core/Components/CTriggerComponent.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/ITriggerHost.h"
#include "Quarn/Io/CMemoryStream.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <utility>

using vector3df = CGameObject::vector3df;
using AABB = CGameObject::AABB;

// Shared by all triggers and not owned by them; while it is null, no test runs and no callback
// starts.
ITriggerHost* CTriggerComponent::s_host = nullptr;

namespace {

// The callbacks' names, in the order of E_CALLBACK.
const char* const CALLBACK_FORMATS[CTriggerComponent::ECB_COUNT] = {"Obj%d_WhileIn", "Obj%d_WhileOut", "Obj%d_OnExit",
                                                                     "Obj%d_OnEnter"};

AABB unitBox() {
    AABB box;
    box.minimum = vector3df(-1.f, -1.f, -1.f);
    box.maximum = vector3df(1.f, 1.f, 1.f);
    return box;
}

// Touching counts as overlapping.
bool overlaps(const AABB& a, const AABB& b) {
    return a.minimum.X <= b.maximum.X && b.minimum.X <= a.maximum.X && a.minimum.Y <= b.maximum.Y &&
           b.minimum.Y <= a.maximum.Y && a.minimum.Z <= b.maximum.Z && b.minimum.Z <= a.maximum.Z;
}

// Whether the segment from -> to has a common parameter range inside the
// box's slab on each axis.
bool segmentCrosses(const vector3df& from, const vector3df& to, const AABB& box) {
    // t0 to t1 is the part of the segment inside all slabs checked so far. Going from -3 to 3
    // through a slab of -1 to 1 leaves 0.33 to 0.67; the box is missed once the range is empty.
    float t0 = 0.f, t1 = 1.f;
    const float start[3] = {from.X, from.Y, from.Z};
    const float end[3] = {to.X, to.Y, to.Z};
    const float low[3] = {box.minimum.X, box.minimum.Y, box.minimum.Z};
    const float high[3] = {box.maximum.X, box.maximum.Y, box.maximum.Z};
    for (int axis = 0; axis < 3; ++axis) {
        const float d = end[axis] - start[axis];
        // A segment parallel to this slab would divide by zero; it lies within the slab over its
        // whole length or not at all.
        if (d == 0.f) {
            if (start[axis] < low[axis] || start[axis] > high[axis])
                return false;
            continue;
        }
        float a = (low[axis] - start[axis]) / d;
        float b = (high[axis] - start[axis]) / d;
        // Moving towards lower values meets the high plane first, so the two parameters change
        // places.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

// A missing component, one of another class and one made without a record all give null, so
// callers need a single check.
const CComponentTemplate* recordOf(const IComponent* component) {
    const CRecordComponent* carrier = dynamic_cast<const CRecordComponent*>(component);
    return carrier ? carrier->GetTemplate() : nullptr;
}

// The set operations in EntityTest need sorted input, and an id listed twice would distort the
// count of entities inside.
void sortUnique(std::vector<int>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

} // namespace

CTriggerShapeAABB::CTriggerShapeAABB(const CComponentTemplate& box, const CGameObject& owner) {
    const vector3df& p = owner.GetPosition();
    const vector3df& s = owner.GetScale();
    const float size[3] = {box.GetFloat(0), box.GetFloat(1), box.GetFloat(2)};
    const float position[3] = {p.X, p.Y, p.Z};
    const float scale[3] = {s.X, s.Y, s.Z};
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Size 4 at position 10 with scale 2 spans 10 - 4 = 6 to 10 + 4 = 14.
        low[axis] = position[axis] + scale[axis] * (-size[axis] / 2.f);
        high[axis] = position[axis] + scale[axis] * (size[axis] / 2.f);
        // A negative scale turns the ends round, and the overlap test relies on minimum not
        // exceeding maximum.
        if (low[axis] > high[axis])
            std::swap(low[axis], high[axis]);
    }
    m_box.minimum = vector3df(low[0], low[1], low[2]);
    m_box.maximum = vector3df(high[0], high[1], high[2]);
}

CTriggerShapeCylinder::CTriggerShapeCylinder(const CComponentTemplate& cylinder, const CGameObject& owner)
    : m_centre(owner.GetPosition()), m_radius(cylinder.GetFloat(0) * owner.GetScale().Z) {
    const float up = cylinder.GetFloat(1) * owner.GetScale().Z;
    m_top = m_centre + vector3df(up, up, up);
}

AABB CTriggerShapeCylinder::GetBoundingBox() const {
    return unitBox();
}

CTriggerComponent::CTriggerComponent(CGameObject* owner, const CComponentTemplate* record)
    : IComponent(owner, record), m_template(record) {}

CTriggerComponent::~CTriggerComponent() {}

int CTriggerComponent::GetType() const {
    return ECT_TRIGGER;
}

const std::string& CTriggerComponent::GetExpression() const {
    // The result is a reference, so the case without a record needs a string that outlives the
    // call.
    static const std::string none;
    return m_template ? m_template->GetString(ComponentField::TRIGGER_WATCHED) : none;
}

bool CTriggerComponent::Load(CMemoryStream* stream) {
    using namespace ComponentField;
    if (stream) {
        std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(ECT_TRIGGER, *stream);
        if (!record || stream->HasError()) {
            CGameLog::error("Trigger record runs past the end of its stream");
            return false;
        }
        // Replaced only after a complete read; on failure m_template still points at the record
        // used before.
        m_private = std::move(record);
        m_template = m_private.get();
    }
    if (!m_template)
        return true;
    const int id = m_template->GetInt(TRIGGER_ID);
    const std::string& chunk = m_template->GetString(TRIGGER_SCRIPT);
    if (s_host) {
        // The chunk runs before the lookup below, so that functions it defines can be found there.
        // A refused chunk is only logged and the lookup goes on.
        if (!chunk.empty() && !s_host->LoadScriptChunk(chunk, "trigger"))
            CGameLog::warning("Trigger %d: its script chunk was refused", id);
        // A trigger without a chunk of its own calls what the level's
        // script defines under its names.
        for (int kind = 0; kind < ECB_COUNT; ++kind) {
            char name[64];
            std::snprintf(name, sizeof(name), CALLBACK_FORMATS[kind], id);
            // Id 12 gives names such as "Obj12_OnEnter". A negative result marks a missing
            // function, which DoAction skips.
            m_callbacks[kind] = s_host->GetScriptFunction(name);
            if (m_callbacks[kind] < 0)
                CGameLog::warning("Trigger %d: the level has no script function \"%s\"; it is not called", id, name);
        }
    }
    m_perEntity = m_template->GetInt(TRIGGER_PER_ENTITY);
    m_fireOnce = m_template->GetBool(TRIGGER_FIRE_ONCE);
    m_delay = m_template->GetInt(TRIGGER_DELAY);
    // Forgetting the last result matters for the first test: a camera already inside then gets
    // WhileIn without OnEnter, while entities already inside count as entering.
    m_cameraState = ECS_UNTESTED;
    m_inside.clear();
    return true;
}

void CTriggerComponent::ParseWatched() {
    m_watched.clear();
    if (s_host)
        s_host->ParseEntityList(GetExpression(), m_watched);
}

void CTriggerComponent::Init() {
    using namespace ComponentField;
    if (!m_template)
        return;
    m_active = m_template->GetBool(TRIGGER_START_ACTIVE);
    m_kind = m_template->GetInt(TRIGGER_KIND);
    // An expression makes this an entity trigger; without one the camera is tested and no list is
    // needed.
    if (!GetExpression().empty())
        ParseWatched();
    if (m_initialised || !m_owner)
        return;
    const CComponentTemplate* box = recordOf(m_owner->GetComponent(ECT_BUILTIN_BOX));
    const CComponentTemplate* cylinder = recordOf(m_owner->GetComponent(ECT_BUILTIN_CYLINDER));
    // The box wins when the owner carries both records.
    if (box) {
        m_shape.reset(new CTriggerShapeAABB(*box, *m_owner));
    } else if (cylinder) {
        m_shape.reset(new CTriggerShapeCylinder(*cylinder, *m_owner));
    } else {
        m_initialised = true;
    }
}

void CTriggerComponent::SetEnabled(bool active) {
    m_active = active;
    // -1 means the delay has not started; the next active Update stamps the time.
    if (!active)
        m_activationTime = -1;
}

AABB CTriggerComponent::GetBoundingBox() const {
    return m_shape ? m_shape->GetBoundingBox() : unitBox();
}

void CTriggerComponent::DoAction(int kind, int entityId) {
    if (kind < 0 || kind >= ECB_COUNT || m_callbacks[kind] < 0 || !s_host)
        return;
    // The last argument is true for the two While callbacks, which are selected again on every
    // tick their condition holds.
    s_host->StartScriptFunction(m_callbacks[kind], entityId, kind == ECB_WHILE_IN || kind == ECB_WHILE_OUT);
}

bool CTriggerComponent::CameraTest(std::vector<std::pair<int, int>>& fired, bool& inside) {
    AABB camera;
    vector3df from, to;
    inside = false;
    if (!s_host->GetCamera(camera, from, to))
        return false;
    const AABB area = m_shape->GetBoundingBox();
    inside = overlaps(camera, area);
    if (inside) {
        if (m_cameraState == ECS_OUTSIDE)
            fired.emplace_back(ECB_ON_ENTER, -1);
        fired.emplace_back(ECB_WHILE_IN, -1);
        return true;
    }
    // The camera is outside now, so only the remembered state can tell that it has just left.
    if (m_cameraState == ECS_INSIDE) {
        fired.emplace_back(ECB_ON_EXIT, -1);
    } else if (m_cameraState == ECS_OUTSIDE && segmentCrosses(from, to, area)) {
        fired.emplace_back(ECB_ON_ENTER, -1);
        fired.emplace_back(ECB_ON_EXIT, -1);
    }
    fired.emplace_back(ECB_WHILE_OUT, -1);
    return true;
}

void CTriggerComponent::EntityTest(std::vector<std::pair<int, int>>& fired) {
    const std::string& expression = GetExpression();
    // An expression containing one of these words anywhere is parsed again on each test, so its
    // list follows the host's current answer; other lists stay as they were parsed or restored.
    if (expression.find("ANY") != std::string::npos || expression.find("PLAYER") != std::string::npos ||
        expression.find("SELECTION") != std::string::npos)
        ParseWatched();
    const AABB area = m_shape->GetBoundingBox();
    std::vector<int> insideNow, outsideNow;
    for (int id : m_watched) {
        AABB box;
        // An entity without a box lands in neither list, so it neither holds up the group test nor
        // counts as leaving.
        if (!s_host->GetEntityBox(id, box))
            continue;
        (overlaps(box, area) ? insideNow : outsideNow).push_back(id);
    }
    sortUnique(insideNow);
    sortUnique(outsideNow);
    if (m_perEntity != 0) {
        std::vector<int> entered, exited;
        // With 3 and 5 inside before, and now 5 and 8 inside and 3 outside, 8 has entered and 3
        // has exited.
        std::set_difference(insideNow.begin(), insideNow.end(), m_inside.begin(), m_inside.end(),
                            std::back_inserter(entered));
        // Intersecting with those now outside, rather than taking all no longer inside, keeps an
        // entity that lost its box from firing OnExit.
        std::set_intersection(m_inside.begin(), m_inside.end(), outsideNow.begin(), outsideNow.end(),
                              std::back_inserter(exited));
        for (int id : entered) {
            fired.emplace_back(ECB_ON_ENTER, id);
            // A fire-once trigger reports at most one entity per list, the lowest id, since the
            // lists are sorted.
            if (m_fireOnce)
                break;
        }
        for (int id : exited) {
            fired.emplace_back(ECB_ON_EXIT, id);
            if (m_fireOnce)
                break;
        }
        if (!outsideNow.empty())
            fired.emplace_back(ECB_WHILE_OUT, -1);
        if (!insideNow.empty())
            fired.emplace_back(ECB_WHILE_IN, -1);
    } else if (!insideNow.empty() && outsideNow.empty()) {
        // Reached only when every tested entity is inside. Watching 1 and 2: with 1 inside nothing
        // fires but m_inside becomes {1}; when 2 joins, 2 > 1 fires OnEnter; on the next tick 2 >
        // 2 fails and only WhileIn remains.
        if (insideNow.size() > m_inside.size())
            fired.emplace_back(ECB_ON_ENTER, -1);
        fired.emplace_back(ECB_WHILE_IN, -1);
    } else if (insideNow.empty() && !outsideNow.empty()) {
        // Fires on the tick the last entity inside leaves; while some are in and some out, the
        // group mode reports nothing.
        if (!m_inside.empty())
            fired.emplace_back(ECB_ON_EXIT, -1);
        fired.emplace_back(ECB_WHILE_OUT, -1);
    }
    // Stored sorted and without duplicates, as the set operations of the next tick require.
    m_inside.swap(insideNow);
}

void CTriggerComponent::Update(int dt) {
    (void)dt;
    if (!m_active || !m_shape || !s_host || !m_template)
        return;
    const int now = s_host->GetGameTime();
    if (m_activationTime == -1)
        m_activationTime = now;
    // Activated at 2000 with a delay of 500, the first test comes at 2500. The delay is waited out
    // once per activation, and a negative one means no wait.
    if (m_delay >= 0 && now < m_activationTime + m_delay)
        return;
    std::vector<std::pair<int, int>> fired;
    const bool camera = GetExpression().empty();
    bool inside = false;
    if (camera) {
        // Without a local camera a camera trigger waits, keeping its state.
        if (!CameraTest(fired, inside))
            return;
    } else {
        EntityTest(fired);
    }
    // The tests list the callbacks in firing order: OnEnter, OnExit,
    // WhileOut, WhileIn.
    bool any = false;
    for (const std::pair<int, int>& call : fired) {
        // Only calls that have a script function use up a fire-once trigger; any of the four kinds
        // counts, WhileOut included.
        any = any || m_callbacks[call.first] >= 0;
        DoAction(call.first, call.second);
    }
    // Switched off after the loop, so all the calls collected in this tick still go out.
    if (m_fireOnce && any)
        SetEnabled(false);
    m_cameraState = camera ? (inside ? ECS_INSIDE : ECS_OUTSIDE) : ECS_UNTESTED;
}

CTriggerComponent::SSavedState CTriggerComponent::GetSavedState() const {
    SSavedState state;
    state.cameraState = m_cameraState;
    state.enabled = IsEnabled();
    state.watched = m_watched;
    state.kind = m_kind;
    state.active = m_active;
    state.fireOnce = m_fireOnce;
    state.perEntity = m_perEntity;
    state.delay = m_delay;
    state.activationTime = m_activationTime;
    state.inside = m_inside;
    return state;
}

// Has to follow Load and Init, which would overwrite the camera state, the entities inside, the
// watched list and the active flag. The activation time is compared with the host's game time, so
// it fits only if that clock resumes too.
void CTriggerComponent::RestoreSavedState(const SSavedState& state) {
    m_cameraState = state.cameraState;
    Enable(state.enabled);
    m_watched = state.watched;
    m_kind = state.kind;
    m_active = state.active;
    m_fireOnce = state.fireOnce;
    m_perEntity = state.perEntity;
    m_delay = state.delay;
    m_activationTime = state.activationTime;
    m_inside = state.inside;
}
