#pragma once

#include "quarn/scene/ISceneNode.h"
#include "quarn/video/shader/CLight.h"

namespace quarn {
namespace scene {

// One dynamic light in the scene graph. The light reads its position and
// direction straight from the node's absolute matrix; each frame the node
// registers in the light pass and, when drawn, hands the light to the
// driver's next free dynamic-light slot. Point and spot lights of finite
// radius get a box from the radius, so that one out of view is culled
// before it registers.
class CLightSceneNode : public ISceneNode {
public:
    // Id -1 at the origin, with the light's defaults (a point light of
    // unbounded radius, never culled).
    CLightSceneNode();
    // Diffuse colour as given, specular 0.3 + 0.7 x colour per channel.
    CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& color, f32 radius);
    // A light still held elsewhere (by the driver) keeps the node's last
    // matrix as its own.
    ~CLightSceneNode() override;

    // The node's attributes, then the light's in the group "Light".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // The box follows at the next getBoundingBox when the type changed.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    // In the light pass; true so the children are visited.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // Recomputed first when the light's type changed since the last time.
    const core::aabbox3df& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override;
    // A copy of the light following the new node.
    ISceneNode* clone() override;

    const boost::intrusive_ptr<video::CLight>& getLight() const { return m_light; }
    // The box and culling value from the light's type and radius.
    void doLightRecalc();

private:
    struct SCopy {};
    CLightSceneNode(const CLightSceneNode& source, SCopy);

    // Points the light's transformation at this node's absolute matrix.
    void followNode();

    video::STransformationSource* m_source;
    boost::intrusive_ptr<video::CLight> m_light;
    u32 m_typeSeen;
    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
