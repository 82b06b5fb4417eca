/*
 * Keeps a game object's logical state and forwards it to an optional scene node, the components,
 * the material sets and the linked effect objects. Set-up reads the base record, installs a node
 * and adds components; Init then applies the record again and starts the components. Afterwards
 * Update runs once a frame, moving the fade on, applying freeze changes and updating the
 * components unless the node is culled. The setters store their value first and pass it to the
 * node if there is one. The object holds one reference on its node and owns its components, while
 * links are plain pointers that are removed on both sides.
 */
#include "Gameplay/Core/Components/CGameObject.h"

// The logical transform lives here; the node only ever receives copies of
// it. Each logic tick starts with SaveState, the tick moves the object, and
// every frame in between places the node at InterpolateState(t), so the
// node lags the simulation by at most one tick and never feeds back into
// it. Without a node (headless, or a mesh that failed to load) the logical
// side still runs in full: transform, boxes, freeze flags, components.

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Components/IEffectComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectMaterials.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

const float DEGREES_TO_RADIANS = 0.017453292f;
const float TWO_PI = 6.2831855f;
// Below this angle distance a spherical blend is taken linearly.
const float SLERP_LINEAR_LIMIT = 0.05f;
// Whole pulse periods after which the start is moved up, keeping the float
// phase precise.
const float PULSE_REBASE_PERIODS = 10000.0f;

IGameObjectHost* g_host = nullptr;

// The vector's x, y and z have to stand in three consecutive fields, starting at the given one.
CGameObject::vector3df ReadVector(const CComponentTemplate& record, int field) {
    return CGameObject::vector3df(record.GetFloat(field), record.GetFloat(field + 1), record.GetFloat(field + 2));
}

// p' = (M00 px + M10 py + M20 pz, M01 px + M11 py + M21 pz, ...), rows of M
// stored one after another.
CGameObject::vector3df RotateByRows(const float m[9], const CGameObject::vector3df& p) {
    return CGameObject::vector3df(m[0] * p.X + m[3] * p.Y + m[6] * p.Z, m[1] * p.X + m[4] * p.Y + m[7] * p.Z,
                                  m[2] * p.X + m[5] * p.Y + m[8] * p.Z);
}

} // namespace

const char* const CGameObject::NAMED_NODE_NAMES[E_SPECIAL_NAMED_NODES_COUNT] = {
    "shadow",      // ESNN_SHADOW
    "shield",      // ESNN_SHIELD
    "sel_box",     // ESNN_SEL_BOX
    "body_ctrl",   // ESNN_BODY_CTRL
    "turret_ctrl", // ESNN_TURRET_CTRL
};

int CGameObject::s_debugIdCounter = 1;

void CGameObject::SetHost(IGameObjectHost* host) { g_host = host; }

IGameObjectHost* CGameObject::GetHost() { return g_host; }

CGameObject::CGameObject(int unused) {
    (void)unused;
    // UpdateLOD raises its choice to this start level, so on an OpenGL 1.1 host level 0 is passed
    // over until SetLODStart lowers it.
    m_lodStart = (g_host && g_host->IsOpenGL11()) ? 1 : 0;
    // A virtual call in a constructor reaches this class's version, and there are no components
    // yet, so this only sets the matrix, the freeze flags and the on-screen state.
    ResetObject();
    m_debugId = s_debugIdCounter++;
    m_previousPosition = m_position;
}

CGameObject::~CGameObject() {
    // The materials refer to the nodes.
    m_materials.reset();
    // Points into m_components, so it is cleared before they are deleted.
    m_animation = nullptr;
    m_components.clear();
    ClearBaseTemplate();
    // Linked objects may outlive this one, so their pointers back to it have to go now.
    ReleaseAllLinkedObjects();
    // Taking the node out of the scene is the level's business; only our
    // reference goes here.
    if (m_node)
        m_node->Drop();
    m_node = nullptr;
}

// --- Set-up

void CGameObject::InitComponentBase(const CComponentTemplate* base, bool own) {
    // Init passes the record already held back in. Clearing in that case would delete an owned
    // record just before it is read below.
    if (base != m_baseTemplate)
        ClearBaseTemplate();
    m_baseTemplate = base;
    m_ownsBaseTemplate = own;
    if (!base)
        return;
    m_id = base->GetInt(ComponentField::BASE_ID);
    m_scale = ReadVector(*base, ComponentField::BASE_SCALE);
    m_visible = base->GetBool(ComponentField::BASE_VISIBLE) ? 1 : 0;
    SetPosition(ReadVector(*base, ComponentField::BASE_POSITION));
    m_eulerRotation = ReadVector(*base, ComponentField::BASE_ROTATION);
    SetRotation(m_eulerRotation);
    SetScale(m_scale);
    SetVisible(m_visible != 0);
    SaveState();
}

void CGameObject::ClearBaseTemplate() {
    if (m_ownsBaseTemplate)
        delete m_baseTemplate;
    m_baseTemplate = nullptr;
    m_ownsBaseTemplate = false;
}

void CGameObject::InitComponentMesh(const CComponentTemplate* mesh) {
    if (!mesh || !g_host)
        return;
    // The created node is not grabbed here but is dropped later, so the object takes over the
    // reference that comes with it. When creation fails, the earlier node stays in place.
    IGameObjectNode* node = g_host->CreateMeshNode(mesh->GetString(ComponentField::MESH_FILE));
    if (!node)
        return;
    if (m_node)
        m_node->Drop();
    m_node = node;
    SetNodeTransform();
}

void CGameObject::InitComponentCustomNode(const CComponentTemplate* customNode) {
    // The kind is compared without regard to case, so "laser" matches too. If the beam cannot be
    // made, the node already there is kept and only placed again.
    if (customNode && g_host && strcasecmp(customNode->GetString(ComponentField::CUSTOM_NODE_KIND).c_str(), "Laser") == 0) {
        IGameObjectNode* laser = g_host->CreateLaserNode();
        if (laser) {
            if (m_node)
                m_node->Drop();
            m_node = laser;
        }
    }
    if (m_node)
        SetNodeTransform();
}

// Gives a new node the state the object already holds, since earlier setters could only reach the
// node of their time. Callers check that m_node is not null.
void CGameObject::SetNodeTransform() {
    m_node->SetID(m_id);
    m_node->SetPosition(m_position);
    m_node->SetScale(m_scale);
    m_node->SetRotation(m_rotation);
}

void CGameObject::SetSceneNode(IGameObjectNode* node) {
    if (!node)
        return;
    // Grabbed before the old one is dropped: if both are the same node, dropping first could free
    // it while it is still needed.
    node->Grab();
    if (m_node)
        m_node->Drop();
    m_node = node;
    // The box replaces the relative one unturned, so a rotation meant to turn it has to be set
    // after this call. The object's transform is not passed to the node here.
    const quarn::core::aabbox3df box = node->GetBoundingBox();
    SetRelativeAABB(AABB{box.MinEdge, box.MaxEdge});
}

void CGameObject::AddComponent(IComponent* component) {
    if (!component)
        return;
    m_components.emplace_back(component);
    // The cast gives null if a component reports the animated type without implementing the
    // animation interface; the shortcuts then do nothing.
    if (component->GetType() == ECT_ANIMATED)
        m_animation = dynamic_cast<IAnimationComponent*>(component);
}

void CGameObject::RemoveComponent(IComponent* component) {
    if (!component)
        return;
    if (component->GetType() == ECT_ANIMATED)
        m_animation = nullptr;
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->get() == component) {
            // Released before the erase, which would otherwise delete the component that the
            // caller is getting back.
            it->release();
            m_components.erase(it);
            return;
        }
    }
}

void CGameObject::KeepRecord(std::unique_ptr<CComponentTemplate> record) {
    if (record)
        m_keptRecords.push_back(std::move(record));
}

IComponent* CGameObject::GetComponent(int type) const {
    for (const std::unique_ptr<IComponent>& component : m_components) {
        if (component->GetType() == type)
            return component.get();
    }
    return nullptr;
}

void CGameObject::Init() {
    if (m_baseTemplate) {
        // Values changed since set-up, such as the position, return to those of the record. The
        // ownership flag is passed along so that the record is still deleted with the object.
        InitComponentBase(m_baseTemplate, m_ownsBaseTemplate);
        Enable(m_visible != 0);
    }
    // Components start after the transform is set, because they may place themselves by their
    // owner, as the cylinder node does.
    for (const std::unique_ptr<IComponent>& component : m_components)
        component->Init();
    // SetPosition above left the old position here; making both equal keeps the set-up from
    // looking like a movement.
    m_previousPosition = m_position;
}

void CGameObject::ReInit() {
    for (const std::unique_ptr<IComponent>& component : m_components)
        component->ReInit();
}

void CGameObject::ResetObject() {
    static const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(IDENTITY, IDENTITY + 9, m_rotationMatrix);
    for (const std::unique_ptr<IComponent>& component : m_components)
        component->ResetComponent();
    m_freezable = m_freezeEnabled = m_frozen = m_freeWhenUnfrozen = m_frozenApplied = 0;
    SetVisible(m_visible != 0);
    m_onScreen = ON_SCREEN_UNDECIDED;
}

// Unlike InitComponentBase, this neither keeps the record nor takes over its id, Euler angles,
// scale or visible flag into the fields; it only applies the values through the setters.
void CGameObject::ResetObject(const CComponentTemplate* base) {
    ResetObject();
    if (!base)
        return;
    SetPosition(ReadVector(*base, ComponentField::BASE_POSITION));
    SetRotation(ReadVector(*base, ComponentField::BASE_ROTATION));
    SetScale(ReadVector(*base, ComponentField::BASE_SCALE));
    SetVisible(base->GetBool(ComponentField::BASE_VISIBLE));
    SaveState();
}

// --- Transform

void CGameObject::SetPosition(const vector3df& position) {
    // Holds the position before the latest call, not that of the last tick: two calls in one tick
    // leave the intermediate position here. SaveState keeps the tick's own copy.
    m_previousPosition = m_position;
    m_position = position;
    if (m_node)
        m_node->SetPosition(position);
    UpdateAbsoluteAABB();
}

// Updates the matrix and the quaternion together but leaves the node alone, so each caller passes
// m_rotation on itself.
void CGameObject::SetRotationMatrix(const float rows[9]) {
    std::copy(rows, rows + 9, m_rotationMatrix);
    // The quaternion's matrix form keeps row r at elements 4r..4r+2.
    quarn::core::matrix4 matrix;
    float* m = matrix.pointer();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            m[row * 4 + column] = rows[row * 3 + column];
    }
    m_rotation = matrix;
}

// Turns about X first, then Y, then Z. For (0, 0, 90) the rows become (0, 1, 0), (-1, 0, 0), (0,
// 0, 1), so the point (1, 0, 0) moves to (0, 1, 0).
void CGameObject::SetRotation(const vector3df& degrees) {
    const float x = degrees.X * DEGREES_TO_RADIANS;
    const float y = degrees.Y * DEGREES_TO_RADIANS;
    const float z = degrees.Z * DEGREES_TO_RADIANS;
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    const float rows[9] = {
        cy * cz,                cy * sz,                -sy,     //
        sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, //
        cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy,
    };
    SetRotationMatrix(rows);
    // The stored box is turned as it is: callers set the rotation once,
    // after the node's box has been taken.
    SetRelativeAABB(AABB{RotateByRows(m_rotationMatrix, m_relativeBox.minimum),
                         RotateByRows(m_rotationMatrix, m_relativeBox.maximum)});
    if (m_node)
        m_node->SetRotation(m_rotation);
}

// Changes the quaternion and the node only; the rotation matrix and the boxes keep their earlier
// values.
void CGameObject::SetRotationQuaternion(const quaternion& rotation) {
    m_rotation = rotation;
    if (m_node)
        m_node->SetRotation(rotation);
}

// Between ticks the node may carry the blended rotation set by InterpolateState, so the result can
// differ from the logical one.
void CGameObject::GetQuaternionRotation(quaternion& out) const { out = m_node ? m_node->GetRotation() : m_rotation; }

void CGameObject::SetScale(const vector3df& scale) {
    if (m_node)
        m_node->SetScale(scale);
}

// Builds the three axes by cross products: forward (0, 1, 0) with up (0, 0, 1) gives x = (1, 0, 0)
// and z = (0, 0, 1), the identity. Only forward is normalised, so up has to be a unit vector at
// right angles to it for x and z to have unit length; a parallel up makes both zero.
void CGameObject::SetOrientation(const vector3df& forward, const vector3df& up) {
    vector3df y = forward;
    y.normalize();
    const vector3df x = y.crossProduct(up);
    const vector3df z = x.crossProduct(y);
    const float rows[9] = {x.X, x.Y, x.Z, y.X, y.Y, y.Z, z.X, z.Y, z.Z};
    SetRotationMatrix(rows);
    if (m_node)
        m_node->SetRotation(m_rotation);
}

// Each row is the image of one axis, the layout RotateByRows expects. The matrix is copied
// directly because SetRotationMatrix would derive m_rotation from it again and replace the
// quaternion just changed.
void CGameObject::SetMatrixFromQuaternion() {
    const vector3df x = m_rotation * vector3df(1, 0, 0);
    const vector3df y = m_rotation * vector3df(0, 1, 0);
    const vector3df z = m_rotation * vector3df(0, 0, 1);
    const float rows[9] = {x.X, x.Y, x.Z, y.X, y.Y, y.Z, z.X, z.Y, z.Z};
    std::copy(rows, rows + 9, m_rotationMatrix);
    if (m_node)
        m_node->SetRotation(m_rotation);
}

// The value is added to a quaternion component and is not an angle in degrees. The same holds for
// roll and yaw, and none of the three turns the box.
void CGameObject::RotatePitch(float value) {
    m_rotation.X += value;
    SetMatrixFromQuaternion();
}

void CGameObject::RotateRoll(float value) {
    m_rotation.Y += value;
    SetMatrixFromQuaternion();
}

void CGameObject::RotateYaw(float value) {
    m_rotation.Z += value;
    SetMatrixFromQuaternion();
}

void CGameObject::SetRelativeAABB(const AABB& box) {
    m_relativeBox = box;
    UpdateAbsoluteAABB();
}

// Only the position is added, since the relative box is already turned. It has to run after every
// change of either: with a relative minimum x of -2 and the object at x = 10, the absolute one is
// 8.
void CGameObject::UpdateAbsoluteAABB() {
    m_absoluteBox.minimum = m_relativeBox.minimum + m_position;
    m_absoluteBox.maximum = m_relativeBox.maximum + m_position;
}

// --- State between logic ticks

void CGameObject::SaveState() {
    m_savedPosition = m_position;
    m_savedRotation = m_rotation;
}

void CGameObject::InterpolateState(float t) {
    // A hidden node is not moved, and m_interpolatedPosition then keeps the value of the last
    // visible frame.
    if (!m_node || !m_node->IsVisible())
        return;
    // A weighted mean: from 10 to 20 with t = 0.25 it gives 7.5 + 5 = 12.5.
    m_interpolatedPosition = m_savedPosition * (1.0f - t) + m_position * t;
    m_node->SetPosition(m_interpolatedPosition);
    if (m_savedRotation == m_rotation)
        return;

    quaternion from = m_savedRotation;
    float d = from.dotProduct(m_rotation);
    // A quaternion and its negative stand for the same rotation. Turning the sign when the dot
    // product is negative makes the blend take the shorter way round.
    if (d < 0.0f) {
        from *= -1.0f;
        d = -d;
    }
    quaternion blended;
    // Taken when d is above 0.95. It keeps the other branch from dividing by a sine near zero, and
    // from calling acos with a d that rounding has pushed above 1. A straight blend cuts across
    // the arc and comes out too short, hence the normalising.
    if (1.0f - d < SLERP_LINEAR_LIMIT) {
        blended = from * (1.0f - t) + m_rotation * t;
        blended.normalize();
    } else {
        const float angle = std::acos(d);
        // The weights keep the turning speed even. With d = 0.5 the angle is 60 degrees, and at t
        // = 0.5 both weights are sin 30 / sin 60, about 0.577.
        blended = (from * std::sin((1.0f - t) * angle) + m_rotation * std::sin(t * angle)) * (1.0f / std::sin(angle));
    }
    m_node->SetRotation(blended);
}

// --- Visibility and enabling

void CGameObject::SetVisible(bool visible) {
    if (m_node)
        m_node->SetVisible(visible);
}

bool CGameObject::IsVisible() const { return m_node && m_node->IsVisible(); }

void CGameObject::Enable(bool enabled) {
    // A repeated call leaves the node's visibility alone, so it does not bring back a node that
    // something else has hidden.
    if (enabled == m_enabled)
        return;
    if (m_node)
        m_node->SetVisible(enabled);
    m_enabled = enabled;
}

// --- Level of detail

void CGameObject::CollectNodesWithLOD(IGameObjectNode* node) {
    if (!node)
        node = m_node;
    if (!node)
        return;
    static const char LOD_MARK[] = "lod_0";
    // Walks the whole tree below the node and appends to the level lists without clearing them, so
    // several nodes can be collected one after another.
    for (int i = 0; i < node->GetChildCount(); ++i) {
        IGameObjectNode* child = node->GetChild(i);
        if (!child)
            continue;
        const char* name = child->GetName();
        const char* mark = name ? std::strstr(name, LOD_MARK) : nullptr;
        if (!mark) {
            CollectNodesWithLOD(child);
            continue;
        }
        // The character right after the mark is the level: "tree_lod_02" gives 2. A name ending in
        // "lod_0" gives the terminating zero, which the range check rejects; such a child is
        // skipped with everything below it.
        const char c = mark[sizeof(LOD_MARK) - 1];
        if (c < '0' || c >= '0' + LOD_LEVELS)
            continue;
        const int level = c - '0';
        m_lodNodes[level].push_back(child);
        // The highest level found plus one, not the number of nodes; a level missing in between
        // has an empty list.
        m_lodCount = std::max(m_lodCount, level + 1);
        CollectNodesWithLOD(child);
    }
    if (m_lodCount > 1 && g_host && g_host->IsOpenGL11())
        m_lodStart = 1;
}

void CGameObject::UpdateLOD(const vector3df* eye) {
    int level = 0;
    if (eye) {
        const float distance = m_position.getDistanceFrom(*eye);
        // With the default distances and three levels, 5500 gives level 1 and 6500 gives level 2.
        // The first limit is inclusive, the second is not.
        if (distance >= float(m_lodDistance[0]))
            level = 1;
        if (m_lodCount > 2 && distance > float(m_lodDistance[1]))
            level = 2;
    }
    level = std::max(level, m_lodStart);
    // An unchanged level needs no work while there is an eye; without one the nodes are set again,
    // whatever their visibility was.
    if (level == m_lod && eye)
        return;
    m_lod = level;
    ShowLOD();
}

void CGameObject::ShowLOD() {
    for (int i = 0; i < m_lodCount; ++i) {
        for (IGameObjectNode* node : m_lodNodes[i])
            node->SetVisible(i == m_lod);
    }
}

void CGameObject::SetLODStart(int level) {
    // Takes effect at the next UpdateLOD. Levels that have not been collected are ignored, so the
    // nodes have to be collected first.
    if (level < m_lodCount)
        m_lodStart = level;
}

void CGameObject::SetLODDistance(int level, int distance) {
    if (level >= 0 && level < LOD_LEVELS)
        m_lodDistance[level] = distance;
}

int CGameObject::GetLODDistance(int level) const {
    return (level >= 0 && level < LOD_LEVELS) ? m_lodDistance[level] : 0;
}

const std::vector<IGameObjectNode*>& CGameObject::GetLODNodes(int level) const {
    // The function returns a reference, so the empty list for a bad level has to outlive the call.
    static const std::vector<IGameObjectNode*> none;
    return (level >= 0 && level < LOD_LEVELS) ? m_lodNodes[level] : none;
}

// --- Named nodes, fade and pulse

IGameObjectNode* CGameObject::SaveNamedNode(const char* name, E_SPECIAL_NAMED_NODES slot) {
    if (slot < 0 || slot >= E_SPECIAL_NAMED_NODES_COUNT)
        return nullptr;
    // A filled slot is returned whatever name is asked for. A failed search leaves the slot empty
    // and is made again on the next call.
    if (m_namedNodes[slot])
        return m_namedNodes[slot];
    if (!m_node || !name)
        return nullptr;
    m_namedNodes[slot] = m_node->FindNode(name);
    return m_namedNodes[slot];
}

IGameObjectNode* CGameObject::GetNamedNode(E_SPECIAL_NAMED_NODES slot) const {
    return (slot >= 0 && slot < E_SPECIAL_NAMED_NODES_COUNT) ? m_namedNodes[slot] : nullptr;
}

// The duration is that of the full range from 0 to 1. Fading to 0 over 1000 ms sets a step of
// -0.001, so a fade standing at 0.5 arrives after 500 ms. With a duration, only the targets 0 and
// 1 start a fade.
float CGameObject::SetTransition(float target, int duration) {
    if (duration == 0) {
        m_fade = target;
        m_fadeStep = 0.0f;
    } else if (target == 0.0f && m_fade != 0.0f) {
        m_fadeStep = -1.0f / float(duration);
    } else if (target == 1.0f && m_fade != 1.0f) {
        m_fadeStep = 1.0f / float(duration);
    }
    return m_fade;
}

void CGameObject::UpdateTransition(int dt) {
    if (m_fadeStep > 0.0f) {
        m_fade += m_fadeStep * float(dt);
        // Clamped to exactly 1, or 0 below, so that the equality tests in SetTransition recognise
        // a finished fade.
        if (m_fade >= 1.0f) {
            m_fade = 1.0f;
            m_fadeStep = 0.0f;
        }
    } else if (m_fadeStep < 0.0f) {
        m_fade += m_fadeStep * float(dt);
        if (m_fade <= 0.0f) {
            m_fade = 0.0f;
            m_fadeStep = 0.0f;
        }
    }
}

void CGameObject::StartPulse() { m_pulseStart = g_host ? g_host->GetFrameTime() : 0; }

float CGameObject::GetSinPulse(unsigned int period) {
    if (period == 0)
        return 0.0f;
    const uint32_t now = g_host ? g_host->GetFrameTime() : 0;
    // The unsigned subtraction stays right when the frame time wraps round. With a period of 1000,
    // 2250 ms give x = 2.25, a phase of 0.25 and a result of 1.
    const float x = float(now - m_pulseStart) / float(period);
    const float whole = std::floor(x);
    // Moving the start by whole periods leaves the phase as it was.
    if (whole > PULSE_REBASE_PERIODS)
        m_pulseStart += uint32_t(whole) * period;
    return std::sin(TWO_PI * (x - whole));
}

// --- Animation shortcuts

void CGameObject::PlayAnimation(const char* name) {
    if (!m_animation)
        return;
    const int clip = m_animation->FindClip(name);
    const SAnimationController* controller = m_animation->GetController();
    const int current = controller ? controller->clipId : -1;
    // The clip already playing is left to run on, so repeated calls with the same name do not
    // restart it.
    if (clip != current)
        m_animation->PlayClip(clip);
}

void CGameObject::PlayAnimation(const char* name, bool loop, bool reverse) {
    if (!m_animation)
        return;
    // Set before the name is looked at, so loop and direction also change when the clip is already
    // playing.
    if (SAnimationController* controller = m_animation->GetController()) {
        controller->loop = loop;
        controller->speed = reverse ? -1.0f : 1.0f;
    }
    PlayAnimation(name);
}

void CGameObject::PlayAnimationForce(const char* name) {
    if (!m_animation)
        return;
    StopLinkedEffects();
    const int clip = m_animation->FindClip(name);
    m_animation->PlayClip(clip < 0 ? 0 : clip);
}

void CGameObject::SetCurrentAnimationLoop(bool loop) {
    if (SAnimationController* controller = m_animation ? m_animation->GetController() : nullptr)
        controller->loop = loop;
}

void CGameObject::SetCurrentAnimationSpeed(float speed) {
    if (SAnimationController* controller = m_animation ? m_animation->GetController() : nullptr)
        controller->speed = speed;
}

// An animation without a controller counts as finished, while a looping clip does not, even after
// its end. Without an animation component the answer stays false, so code waiting for the end
// needs another way out.
bool CGameObject::IsCurrentAnimFinished() const {
    if (!m_animation)
        return false;
    const SAnimationController* controller = m_animation->GetController();
    return !controller || (controller->ended && !controller->loop);
}

void CGameObject::SetAnimTime(int ms) {
    if (m_animation)
        m_animation->SetCurrentAnimationTime(ms);
}

// --- Update

bool CGameObject::Update(int dt) {
    if (!m_enabled)
        return false;
    // Runs before the freeze and culling checks, so a fade also moves on while the object is
    // frozen or out of view.
    UpdateTransition(dt);
    if (m_freezable && m_freezeEnabled) {
        // Both other conditions of IsFrozen hold here, so this asks for the frozen flag itself:
        // once it is cleared, the owner is told to release the object and nothing more is updated.
        if (m_freeWhenUnfrozen && !IsFrozen())
            return true;
        // Acts only when the flag has changed since it was last applied, so the animation and the
        // linked effects are switched once and not every frame.
        if (m_frozen != m_frozenApplied) {
            m_frozenApplied = m_frozen;
            if (IComponent* animation = GetComponent(ECT_ANIMATED))
                animation->Enable(!m_frozen);
            PauseLinkedEffects(m_frozen != 0);
        }
    }
    const bool menu = g_host && g_host->IsMenuLevel();
    if (!menu && m_node && m_node->IsCulled()) {
        // Hiding the node also makes InterpolateState pass over it until it is shown again. The
        // components miss their update for this frame, except in a menu level, where culling is
        // not looked at.
        m_node->SetVisible(false);
        return false;
    }
    // Index loop: a component's update may add components to its owner.
    for (size_t i = 0; i < m_components.size(); ++i) {
        IComponent* component = m_components[i].get();
        // Triggers run from the level's tick, not the frame.
        if (component && component->IsEnabled() && component->GetType() != ECT_TRIGGER)
            component->Update(dt);
    }
    return false;
}

// --- Material sets

void CGameObject::CollectNodesWithMaterial() {
    // The host is given the shadow slot as it stands at the first call, so that node has to be
    // saved before. The flag is set without a host too, which lets the set count work headless.
    if (m_materialsCollected)
        return;
    if (g_host && m_node)
        m_materials.reset(g_host->CollectMaterials(m_node, m_namedNodes[ESNN_SHADOW]));
    m_materialSetCount = 1;
    m_materialsCollected = true;
}

void CGameObject::SwitchMaterials(int set) {
    // The set count is 0 until the materials have been collected, so no switch happens before
    // that.
    if (set == m_materialSet || set < 0 || set >= m_materialSetCount)
        return;
    if (m_materials)
        m_materials->SwitchToSet(set);
    m_materialSet = set;
}

void CGameObject::EnableMaterialTransparency(quarn::video::SColor colour, int layer, bool forceBlend, bool additive) {
    // Only the colour is compared: a new layer or blend choice with the same colour has no effect
    // until the overlay has been turned off.
    if (m_transparent && colour == m_transparencyColour)
        return;
    // A change of colour while the overlay is on keeps the phase of the running pulse.
    if (!m_transparent)
        StartPulse();
    m_transparent = true;
    m_transparencyColour = colour;
    CollectNodesWithMaterial();
    if (m_materials)
        m_materials->EnableTransparency(m_materialSet, colour, layer, forceBlend, additive);
}

void CGameObject::DisableMaterialTransparency() {
    if (!m_transparent)
        return;
    m_transparent = false;
    if (m_materials)
        m_materials->DisableTransparency(m_materialSet);
}

int CGameObject::AddMaterialToAllNodes(const char* file, const char* material, int layer, bool clone) {
    enum { MAX_SETS = 2 };
    if (m_materialSetCount >= MAX_SETS)
        return m_materialSetCount;
    if (!file || !*file || !material || !*material)
        return -1;
    // Makes sure set 0 is counted before another is added. The count then goes from 1 to 2 and the
    // new set's index is 1.
    CollectNodesWithMaterial();
    if (!m_materials || !m_materials->AddMaterialSet(file, material, layer, clone))
        return -1;
    ++m_materialSetCount;
    return m_materialSetCount - 1;
}

// --- Linked objects

void CGameObject::AddLink(CGameObject* object) {
    // Enters the link on this side only; an object to be linked both ways needs a call on each.
    // Duplicates are kept.
    if (object)
        m_links.push_back(object);
}

void CGameObject::ReleaseLink(CGameObject* object) { m_links.erase(std::remove(m_links.begin(), m_links.end(), object), m_links.end()); }

IEffectComponent* CGameObject::FindEffectComponent() const {
    return dynamic_cast<IEffectComponent*>(GetComponent(ECT_BUILTIN_EFFECT));
}

void CGameObject::UnlinkFrom(CGameObject* object) { object->ReleaseLink(this); }

void CGameObject::StopLinkedEffects() {
    // Work on a copy: stopping an effect may unlink objects from us.
    const std::vector<CGameObject*> links = m_links;
    for (CGameObject* linked : links) {
        IEffectComponent* effect = linked->FindEffectComponent();
        if (!effect)
            continue;
        effect->Stop();
        linked->SetVisible(false);
        UnlinkFrom(linked);
        // Stopping the effect may have removed the entry already, so it is looked up again. One
        // entry goes per pass, which is enough because an object linked twice also stands twice in
        // the copy.
        auto it = std::find(m_links.begin(), m_links.end(), linked);
        if (it != m_links.end())
            m_links.erase(it);
    }
}

void CGameObject::ReleaseAllLinkedObjects() {
    StopLinkedEffects();
    // The effects are gone by now. The rest is copied and the list emptied first, so that nothing
    // changes the list being walked while the other side lets go.
    const std::vector<CGameObject*> links = m_links;
    m_links.clear();
    for (CGameObject* linked : links)
        UnlinkFrom(linked);
}

void CGameObject::PauseLinkedEffects(bool paused) {
    // Walks the list itself, not a copy, so pausing an effect must not add or remove links of this
    // object.
    for (CGameObject* linked : m_links) {
        if (IEffectComponent* effect = linked->FindEffectComponent())
            effect->Pause(paused);
    }
}

bool CGameObject::HasLinkedEffect(const char* name) const {
    for (const CGameObject* linked : m_links) {
        const IEffectComponent* effect = linked->FindEffectComponent();
        if (effect && (!name || effect->GetEffectName() == name))
            return true;
    }
    return false;
}
