/*
 * Places a video light in the scene by letting the light read the node's absolute matrix through
 * the shared m_source. Registration queues the node for the light pass, where render hands the
 * light to the current driver. The bounding box and the culling mode follow from the light's type
 * and radius and are worked out by doLightRecalc. The light is reference counted and may outlive
 * the node, which the destructor provides for.
 */
#include "quarn/scene/CLightSceneNode.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <limits>

namespace quarn {
namespace scene {

namespace {

const c8* const LightGroup = "Light";

video::SColorf specularOf(const video::SColorf& color) {
    return video::SColorf(0.3f + 0.7f * color.r, 0.3f + 0.7f * color.g, 0.3f + 0.7f * color.b,
                          0.3f + 0.7f * color.a);
}

} // namespace

CLightSceneNode::CLightSceneNode()
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_source(0), m_box(-1, -1, -1, 1, 1, 1) {
    m_light = video::CLight::allocate(&m_source);
    m_typeSeen = m_light->getType();
    // Must come after allocate, which fills in m_source; followNode writes through that pointer.
    followNode();
    doLightRecalc();
}

CLightSceneNode::CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& color, f32 radius)
    : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)), m_source(0),
      m_box(-1, -1, -1, 1, 1, 1) {
    m_light = video::CLight::allocate(&m_source);
    // The radius is set before doLightRecalc, which derives the box from it.
    m_light->setRadius(radius);
    m_light->setDiffuseColor(color);
    m_light->setSpecularColor(specularOf(color));
    m_typeSeen = m_light->getType();
    followNode();
    doLightRecalc();
}

CLightSceneNode::CLightSceneNode(const CLightSceneNode& source, SCopy)
    : ISceneNode(source.getID(), source.getPosition(), source.getRotation(), source.getScale()), m_source(0),
      m_box(source.m_box) {
    // The cloned light gets a source of its own, and followNode then ties it to the copy's matrix,
    // so moving one node does not move the other's light.
    m_light = source.m_light->clone(&m_source);
    m_typeSeen = m_light->getType();
    followNode();
}

CLightSceneNode::~CLightSceneNode() {
    const core::matrix4* own = &getAbsoluteTransformation();
    // A count above 1 means someone else still holds the light. If its matrix is this node's, it
    // would dangle once the node is gone, so the light gets a heap copy frozen at the last
    // transform and is marked as no longer using an external one.
    if (m_light->getReferenceCount() > 1 && m_source->external && m_source->matrix == own) {
        m_source->matrix = new core::matrix4(*own);
        m_source->external = false;
    }
}

void CLightSceneNode::followNode() {
    // Stores the address, not a copy, so later moves of the node reach the light without another
    // call.
    m_source->matrix = const_cast<core::matrix4*>(&ISceneNode::getAbsoluteTransformation());
}

void CLightSceneNode::doLightRecalc() {
    switch (m_light->getType()) {
    case video::ELT_POINT:
    case video::ELT_SPOT: {
        const f32 radius = m_light->getRadius();
        // The largest float stands for unlimited reach: culling is turned off and the box stays as
        // it was, since squaring this radius would overflow to infinity.
        if (radius == std::numeric_limits<f32>::max()) {
            setAutomaticCulling(ECT_NONE);
            break;
        }
        // Half the square of the radius is the half extent: radius 10 gives 50, a box from -50 to
        // 50 on each axis.
        const f32 h = radius * radius * 0.5f;
        m_box = core::aabbox3df(-h, -h, -h, h, h, h);
        setAutomaticCulling(ECT_BOX);
        break;
    }
    case video::ELT_DIRECTIONAL:
        // A directional light has no place to cull by, so its box shrinks to a point.
        m_box = core::aabbox3df(0, 0, 0, 0, 0, 0);
        setAutomaticCulling(ECT_NONE);
        break;
    default:
        break;
    }
    m_typeSeen = m_light->getType();
    markBoxDirty();
}

bool CLightSceneNode::onRegisterSceneNode() {
    getSceneManager()->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0, ESNRP_LIGHT, 0,
                                                CSceneManager::NodeLayer);
    return true;
}

void CLightSceneNode::render(void*) {
    CSceneManager* manager = getSceneManager();
    if (manager && manager->getCurrentDriver())
        manager->getCurrentDriver()->addDynamicLight(m_light);
}

const core::aabbox3df& CLightSceneNode::getBoundingBox() const {
    // The box is refreshed lazily when the light's type has changed since the last calculation.
    // Only the type is compared; after a change of radius alone, doLightRecalc has to be called.
    if (m_light->getType() != m_typeSeen)
        const_cast<CLightSceneNode*>(this)->doLightRecalc();
    return m_box;
}

E_SCENE_NODE_TYPE CLightSceneNode::getType() const { return ESNT_LIGHT; }

ISceneNode* CLightSceneNode::clone() {
    CLightSceneNode* copy = new CLightSceneNode(*this, SCopy());
    copy->cloneMembers(this);
    return copy;
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    // The light's values sit in a group of their own, apart from the node's. Reading must enter
    // the same group, and each push needs its pop, or later attributes would land inside it.
    out->push(LightGroup);
    m_light->serializeAttributes(out, options);
    out->pop();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    in->push(LightGroup);
    m_light->deserializeAttributes(in, options);
    in->pop();
}

} // namespace scene
} // namespace quarn
