/*
 * Connects animation channels to the objects they drive and advances the animator's clock. Binding
 * to a node walks the targets, sorts each channel type into a kind and looks its object up by id
 * below that node or in the scene root's registries. A lookup that fails sets a null target, so no
 * earlier object stays bound. A second path matches a foreign channel to an existing target
 * through a table of compatible types. Time updates go to the timeline controller first and then
 * to the events manager.
 */
#include "quarn/collada/ISceneNodeAnimator.h"

#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CMorphingMesh.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/animation/CEventsManager.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/CMaterialApplicatorInfo.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/scene/ITimelineController.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace detail {

namespace {

// One bit row per channel type; bit b of row a says that a target bound as type a accepts a
// channel of type b. The relation is symmetric, as each group is filled in both directions.
struct SCompatibilityTable {
    IColladaSceneNodeAnimatorChannelType::Row rows[IColladaSceneNodeAnimatorChannelType::TYPE_COUNT];

    SCompatibilityTable() {
        // Every type accepts itself, including those that belong to no group.
        for (u32 a = 0; a < IColladaSceneNodeAnimatorChannelType::TYPE_COUNT; ++a)
            rows[a].set(a);
        // Position and its components; the rotation and its angles; scale
        // and its components; and the component groups of texture
        // transforms and of the blendable material parameters.
        static const u32 groups[][2] = {{1, 4},   {5, 9},   {10, 13}, {21, 25}, {71, 75},
                                        {76, 80}, {81, 85}, {87, 91}};
        // Both bounds are inclusive: for {10, 13}, row 11 gets bits 10 to 13 but not 9, which
        // belongs to the group before.
        for (const auto& g : groups)
            for (u32 a = g[0]; a <= g[1]; ++a)
                for (u32 b = g[0]; b <= g[1]; ++b)
                    rows[a].set(b);
    }
};

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// pointer.
const IColladaSceneNodeAnimatorChannelType::Row* IColladaSceneNodeAnimatorChannelType::CompatibilityTable() {
    static const SCompatibilityTable table;
    return table.rows;
}

} // namespace detail

namespace {

enum E_BIND_KIND { EBK_NONE, EBK_NODE, EBK_MORPH, EBK_BOUND_NODE, EBK_LIGHT, EBK_MATERIAL, EBK_PARTICLE,
                   EBK_MATERIAL_PARAMETER };

// What a channel type binds to.
E_BIND_KIND bindKind(u32 type) {
    // Types outside all the ranges, such as 6 to 8 or 71 to 85, end as EBK_NONE, and bindOne gives
    // them a null target.
    if ((type >= 1 && type <= 5) || (type >= 9 && type <= 13) || type == 20)
        return EBK_NODE;
    if (type == 14)
        return EBK_MORPH;
    if (type == 15)
        return EBK_BOUND_NODE;
    if (type == 16)
        return EBK_LIGHT;
    if (type == 26)
        return EBK_MATERIAL;
    if (type >= 28 && type <= 70)
        return EBK_PARTICLE;
    if (type >= 86 && type <= 91)
        return EBK_MATERIAL_PARAMETER;
    return EBK_NONE;
}

// The void pointer is made from an ISceneNode pointer, so it must be cast back to ISceneNode; a
// cast straight to a derived class could give a wrong address.
void* asTarget(scene::ISceneNode* node) { return static_cast<void*>(node); }

// The null entry ends the list for callers that walk it.
const char* const INTERPOLATION_NAMES[] = {"Default", "Step", "Linear", 0};

} // namespace

const char* const* ISceneNodeAnimator::getStringsInternal(E_INTERPOLATION_MODE*) { return INTERPOLATION_NAMES; }

ISceneNodeAnimator::ISceneNodeAnimator() : m_eventsCallback(&FxEchoNotHandledEvents) {}

ISceneNodeAnimator::~ISceneNodeAnimator() {
    if (m_eventsManager)
        m_eventsManager->drop();
}

void ISceneNodeAnimator::serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const {}

void ISceneNodeAnimator::deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) {}

// Replaces the current events manager, dropping this animator's reference to the old one. An empty
// track leaves no manager, and updateTime then reports no events.
void ISceneNodeAnimator::attachEventsTrack(const db::SEventsTrackRecord& track) {
    if (m_eventsManager)
        m_eventsManager->drop();
    m_eventsManager = track ? new CEventsManager(track, m_eventsCallback, m_eventsUserData) : 0;
}

void ISceneNodeAnimator::updateTime(u32 timeMs) {
    scene::ITimelineController* controller = getTimelineCtrl();
    if (!controller)
        return;
    // Read before the update, so the events manager gets both ends of the step: going from 100 to
    // 140 it receives 100 and 140.
    const s32 previous = controller->getTime();
    controller->update(s32(timeMs));
    if (m_eventsManager)
        m_eventsManager->onUpdate(previous, controller->getTime(), controller->getRangeStart(),
                                  controller->getRangeEnd());
}

// Binding the same node again does nothing; forceBind is the way to look the targets up anew.
void ISceneNodeAnimator::onBind(scene::ISceneNode* node) {
    if (node == m_boundNode)
        return;
    m_boundNode = node;
    if (getTargetCount() > 0)
        forceBind();
}

void ISceneNodeAnimator::onUnbind(scene::ISceneNode* node) {
    if (node)
        forceUnbind(node->getUID());
}

s32 ISceneNodeAnimator::trackValueSize(s32 i) const {
    const IAnimationTrackEx* track = getAnimationTrackEx(i);
    return track ? s32(track->getValueSize()) : 0;
}

s32 ISceneNodeAnimator::trackValueSizes() const {
    s32 total = 0;
    for (s32 i = 0; i < getTargetCount(); ++i)
        total += getTargetSize(i);
    return total;
}

// Sets only the first target whose URI equals the id; forceUnbind, by contrast, clears every
// match.
void ISceneNodeAnimator::setTarget(const char* id, void* target) {
    const s32 n = getTargetCount();
    for (s32 i = 0; i < n; ++i) {
        const char* uri = getBindURI(i);
        if (uri && id && std::strcmp(uri, id) == 0) {
            setTarget(i, target, 0);
            return;
        }
    }
}

// Returns the first target with the same URI and a compatible type, or -1. A target bound as type
// 10 accepts a channel of type 11 on the same object. Both types are checked against TYPE_COUNT
// before they index the table.
s32 ISceneNodeAnimator::findCompatible(const db::SChannelRecord& channel) const {
    typedef detail::IColladaSceneNodeAnimatorChannelType Types;
    if (channel.type() >= Types::TYPE_COUNT || !channel.target())
        return -1;
    const Types::Row* table = Types::CompatibilityTable();
    const s32 n = getTargetCount();
    for (s32 i = 0; i < n; ++i) {
        const char* uri = getBindURI(i);
        if (!uri || std::strcmp(uri, channel.target()) != 0)
            continue;
        const db::SChannelRecord bound = getAnimationTrack(i);
        // Several weights of one mesh share type and URI, so the sub-target must match as well;
        // otherwise a channel for weight 3 could take the target of weight 2.
        if (channel.type() == CColladaDatabase::ECT_MORPH_WEIGHT) {
            if (bound.type() == channel.type() && bound.subTargetIndex() == channel.subTargetIndex())
                return i;
        } else if (bound.type() < Types::TYPE_COUNT && table[bound.type()].test(channel.type())) {
            return i;
        }
    }
    return -1;
}

bool ISceneNodeAnimator::hasCompatibleTarget(const db::SChannelRecord& channel) const {
    return findCompatible(channel) >= 0;
}

bool ISceneNodeAnimator::setCompatibleTarget(const db::SChannelRecord& channel, void* target) {
    const s32 i = findCompatible(channel);
    if (i < 0)
        return false;
    setTarget(i, target, 0);
    return true;
}

void ISceneNodeAnimator::forceBind() {
    if (!m_boundNode)
        return;
    const s32 n = getTargetCount();
    for (s32 i = 0; i < n; ++i)
        bindOne(i);
}

void ISceneNodeAnimator::bindOne(s32 i) {
    const char* id = getBindURI(i);
    const db::SChannelRecord channel = getAnimationTrack(i);
    // Lights and materials come from the scene root's registries.
    CRootSceneNode* root = dynamic_cast<CRootSceneNode*>(m_boundNode);
    switch (bindKind(channel.type())) {
    case EBK_NODE: {
        scene::ISceneNode* node = id ? m_boundNode->getSceneNodeFromUID(id) : 0;
        // The node records this animator once per target bound to it; forceUnbindAll removes it
        // once per target in the same way.
        if (node)
            node->addBindedAnimator(this);
        setTarget(i, node ? asTarget(node) : 0, 0);
        return;
    }
    case EBK_BOUND_NODE:
        setTarget(i, asTarget(m_boundNode), 0);
        return;
    case EBK_LIGHT: {
        scene::CLightSceneNode* light = root && id ? root->getLight(id) : 0;
        setTarget(i, light ? static_cast<void*>(light->getLight().get()) : 0, 0);
        return;
    }
    case EBK_MATERIAL: {
        const boost::intrusive_ptr<video::CMaterial> material = root && id ? root->getMaterial(id, 0) : 0;
        setTarget(i, material.get(), 0);
        return;
    }
    case EBK_MATERIAL_PARAMETER: {
        const boost::intrusive_ptr<video::CMaterial> material = root && id ? root->getMaterial(id, 0) : 0;
        if (!material) {
            setTarget(i, 0, 0);
            return;
        }
        const char* name = channel.subTargetName();
        const video::CMaterialRenderer* renderer = material->getMaterialRenderer().get();
        const u16 parameter = renderer && name ? renderer->getParameterID(name, 0) : u16(0xFFFF);
        // A local object passed by address, so setTarget must copy what it needs and not keep the
        // pointer. The parameter is 0xFFFF when the renderer or the name is missing.
        const CMaterialApplicatorInfo info(name, parameter);
        setTarget(i, material.get(), &info);
        return;
    }
    case EBK_MORPH: {
        // The weight of target k, k the channel's sub-target byte.
        CMorphingMesh* mesh = root && id ? root->getMorphingMesh(id) : 0;
        setTarget(i, mesh ? mesh->getWeight(channel.subTargetIndex()) : 0, 0);
        return;
    }
    // Particle-system parameters live in a registry the scene root does not
    // keep yet; those bindings stay unbound.
    case EBK_PARTICLE:
    case EBK_NONE:
        setTarget(i, 0, 0);
        return;
    }
}

void ISceneNodeAnimator::forceUnbind(const char* id) {
    const s32 n = getTargetCount();
    for (s32 i = 0; i < n; ++i) {
        const db::SChannelRecord channel = getAnimationTrack(i);
        const char* target = channel.target();
        if (target && id && std::strcmp(target, id) == 0)
            setTarget(i, 0, 0);
    }
}

void ISceneNodeAnimator::forceUnbindAll() {
    // Grabbed: a node letting go of its record may hold the last reference.
    grab();
    const s32 n = getTargetCount();
    for (s32 i = 0; i < n; ++i) {
        if (m_boundNode) {
            // The lookup needs m_boundNode, which is why that is cleared only after the loop.
            const char* id = getBindURI(i);
            scene::ISceneNode* node = id ? m_boundNode->getSceneNodeFromUID(id) : 0;
            if (node)
                node->removeBindedAnimator(this);
        }
        setTarget(i, 0, 0);
    }
    m_boundNode = 0;
    // Must stay last, as it may destroy this animator.
    drop();
}

} // namespace collada
} // namespace quarn
