/*
 * Builds a lens flare out of billboard children and moves them each frame to follow the view. Init
 * has to run while the node has a scene manager and a driver; it creates the materials, then one
 * billboard per row of kElements. After that onAnimate sets the node's own position,
 * onRegisterSceneNode queues the node, and render spreads the billboards along the axis from the
 * active camera's data. The row index ties it all together: m_elements[i] takes its size, colour,
 * material and distance from kElements[i].
 */
#include "Quarn/SceneNodes/LensFlareSceneNode.h"

#include "quarn/scene/CBillboardSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

#include <cmath>

using namespace quarn;

namespace {

struct SElement {
    // Side of the square billboard at scale 1; with scale 2 the 2.25 row becomes 4.5 wide.
    float size;
    u8 r, g, b, a;
    // Index into m_materials, so it has to stay below MATERIAL_COUNT.
    int material;
    // Where along the axis from the source; below 0 on the source.
    float distance;
};

// Rows need not be sorted by distance: 0.8 comes before 0.7825. Distances above 1 lie beyond the
// point of sight, on the far side from the source.
const SElement kElements[LensFlareSceneNode::ELEMENT_COUNT] = {
    {8.f, 153, 204, 255, 153, 0, -1.f},      {8.5f, 153, 204, 255, 153, 2, -1.f},
    {2.25f, 204, 255, 128, 204, 1, -1.f},    {0.8f, 153, 102, 128, 230, 1, 0.1f},
    {2.f, 128, 153, 128, 204, 3, 0.15f},     {1.3f, 179, 102, 128, 179, 3, 0.16f},
    {0.9f, 230, 51, 128, 230, 3, 0.2755f},   {1.8f, 209, 186, 128, 237, 3, 0.4775f},
    {0.85f, 153, 128, 128, 179, 3, 0.49f},   {1.2f, 128, 128, 128, 179, 3, 0.8f},
    {1.6f, 128, 30, 128, 204, 3, 0.7825f},   {4.f, 128, 179, 100, 128, 3, 1.2f},
    {3.75f, 26, 230, 128, 102, 3, 1.5f},
};

// Lengths through a double square root, back to float.
float lengthOf(const core::vector3df& v) { return float(std::sqrt(double(v.X * v.X + v.Y * v.Y + v.Z * v.Z))); }

// A zero vector comes back unchanged instead of being divided by zero. This happens when the
// camera looks straight at the source: the axis vanishes and the elements gather on the source.
core::vector3df normalised(const core::vector3df& v) {
    const float length = lengthOf(v);
    return length == 0.f ? v : core::vector3df(v.X / length, v.Y / length, v.Z / length);
}

} // namespace

LensFlareSceneNode::LensFlareSceneNode(int id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)), m_fixed(false),
      m_scale(1.f), m_offset(0, 0, 0), m_emptyBox(core::vector3df(0, 0, 0)) {}

LensFlareSceneNode::~LensFlareSceneNode() {
    for (scene::CBillboardSceneNode* element : m_elements)
        element->remove();
    m_elements.clear();
}

video::SColor LensFlareSceneNode::GetLensFlareColor(int index, int) {
    if (index < 0 || index >= ELEMENT_COUNT)
        return video::SColor();
    const SElement& e = kElements[index];
    return video::SColor(e.r, e.g, e.b, e.a);
}

void LensFlareSceneNode::Init(std::vector<boost::intrusive_ptr<video::ITexture>>& textures, bool fixed, float scale) {
    // Both settings are stored before the driver check, so they hold even when Init returns early.
    m_fixed = fixed;
    m_scale = scale;
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    m_materials.clear();
    for (u32 k = 0; k < MATERIAL_COUNT; ++k) {
        boost::intrusive_ptr<video::CMaterial> material = renderers.createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
        if (material && k < textures.size() && textures[k]) {
            const u16 texture = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
            if (texture != video::CMaterialRendererManager::InvalidId)
                material->setParameter(texture, 0, textures[k]);
        }
        // Pushed even when null or without a texture, so each index from 0 to 3 stays valid for
        // the lookups below.
        m_materials.push_back(material);
    }
    // A repeated Init first takes the old billboards off the node, otherwise two sets would draw.
    for (scene::CBillboardSceneNode* element : m_elements)
        element->remove();
    m_elements.clear();
    for (int i = 0; i < ELEMENT_COUNT; ++i) {
        const SElement& e = kElements[i];
        const video::SColor colour = GetLensFlareColor(i, 0);
        scene::CBillboardSceneNode* element = new scene::CBillboardSceneNode(
            driver, i, core::vector3df(0, 0, 0), core::dimension2df(e.size * scale, e.size * scale), colour, colour);
        if (m_materials[size_t(e.material)])
            element->setMaterial(m_materials[size_t(e.material)]);
        m_elements.push_back(element);
    }
    // The child list takes its reference before drop gives up the one from new; the other way
    // round the element could be destroyed before it is added.
    for (scene::CBillboardSceneNode* element : m_elements) {
        addChild(element);
        element->drop();
    }
}

// Only the billboards' sides change; their places along the axis do not depend on the scale.
void LensFlareSceneNode::SetScale(float scale) {
    m_scale = scale;
    for (int i = 0; i < int(m_elements.size()); ++i) {
        const float side = kElements[i].size * scale;
        m_elements[size_t(i)]->setSize(core::dimension2df(side, side));
    }
}

// For a flare that is not fixed, this position lasts only until the next onAnimate with an active
// camera.
void LensFlareSceneNode::SetFixed(bool fixed) {
    m_fixed = fixed;
    setPosition(m_offset);
}

void LensFlareSceneNode::onAnimate(u32 timeMs) {
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    // Moved before the base class animates, so that step already works with this frame's position.
    if (!m_fixed && camera)
        setPosition(camera->getAbsolutePosition() + m_offset);
    ISceneNode::onAnimate(timeMs);
}

bool LensFlareSceneNode::onRegisterSceneNode() {
    if (isVisible() && getSceneManager())
        getSceneManager()->registerNodeForRendering(this, m_materials.empty() ? boost::intrusive_ptr<video::CMaterial>()
                                                                              : m_materials[0],
                                                    reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC, nullptr,
                                                    scene::CSceneManager::NodeLayer);
    return ISceneNode::onRegisterSceneNode();
}

// Example: eye at (0,0,0), source at (0,0,100), camera looking along +X. The sight point is
// (100,0,0), the axis (100,0,-100), and the element with distance 0.8 goes to (80,0,-80) from the
// source.
void LensFlareSceneNode::render(void*) {
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    if (!camera || !manager->getVideoDriver())
        return;
    const core::vector3df eye = camera->getAbsolutePosition();
    const core::vector3df source = getAbsolutePosition();
    const float distance = lengthOf(eye - source);
    const core::vector3df direction = normalised(camera->getTarget() - eye);
    const core::vector3df sight = eye + direction * distance;
    const core::vector3df axis = sight - source;
    const float length = lengthOf(axis);
    const core::vector3df along = normalised(axis);
    // Positions are relative to this node, which sits at the source. Rows with distance -1 are
    // skipped and keep the (0,0,0) they were created with.
    for (int i = 0; i < int(m_elements.size()); ++i)
        if (kElements[i].distance >= 0.f)
            m_elements[size_t(i)]->setPosition(along * (length * kElements[i].distance));
}

// The first element stands for the whole flare; before Init the empty box is returned.
const core::aabbox3df& LensFlareSceneNode::getBoundingBox() const {
    return m_elements.empty() ? m_emptyBox : m_elements[0]->getBoundingBox();
}

boost::intrusive_ptr<video::CMaterial> LensFlareSceneNode::getMaterial(u32 index) const {
    return index < m_materials.size() ? m_materials[index] : boost::intrusive_ptr<video::CMaterial>();
}

scene::E_SCENE_NODE_TYPE LensFlareSceneNode::getType() const {
    return static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeTypeCode('h', 'l', 'l', 'f'));
}
