#pragma once

#include "quarn/core/SColor.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace scene {
class CBillboardSceneNode;
}
} // namespace quarn

// The lens flare of a light source such as the sun: thirteen camera-facing
// billboards, three on the source and ten strung along the line from the
// source to the point the camera looks at (at the source's distance), each
// with its own size, colour and one of four textures. The billboards are
// the node's children and draw in the scene's automatic pass like any
// other; the node itself only places them. A flare that is not fixed rides
// on the camera.
class LensFlareSceneNode : public quarn::scene::ISceneNode {
public:
    enum { ELEMENT_COUNT = 13, MATERIAL_COUNT = 4 };

    explicit LensFlareSceneNode(int id);
    ~LensFlareSceneNode() override;

    // The four textures of the elements (at least four), whether the flare
    // stays where it is put, and the elements' scale.
    void Init(std::vector<boost::intrusive_ptr<quarn::video::ITexture>>& textures, bool fixed, float scale);
    // Every element takes its base size times the scale.
    void SetScale(float scale);
    // Puts the flare at its offset.
    void SetFixed(bool fixed);

    void onAnimate(quarn::u32 timeMs) override;
    bool onRegisterSceneNode() override;
    // Places the elements along the axis; draws nothing itself.
    void render(void* renderData) override;
    const quarn::core::aabbox3df& getBoundingBox() const override;
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32 index) const override;
    quarn::u32 getMaterialCount() const override { return quarn::u32(m_materials.size()); }
    quarn::scene::E_SCENE_NODE_TYPE getType() const override;

    // The colour of element index.
    static quarn::video::SColor GetLensFlareColor(int index, int);
    quarn::scene::CBillboardSceneNode* GetElement(int index) const {
        return index >= 0 && index < int(m_elements.size()) ? m_elements[size_t(index)] : nullptr;
    }
    bool IsFixed() const { return m_fixed; }
    float GetScale() const { return m_scale; }

private:
    bool m_fixed;
    float m_scale;
    std::vector<boost::intrusive_ptr<quarn::video::CMaterial>> m_materials;
    // Owned by the child list.
    std::vector<quarn::scene::CBillboardSceneNode*> m_elements;
    quarn::core::vector3df m_offset;
    quarn::core::aabbox3df m_emptyBox;
};
