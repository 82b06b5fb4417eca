#pragma once

#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
} // namespace video
namespace scene {

// A cube of six textured faces, 20 units on a side, drawn around the active
// camera in the sky box pass, so it never comes nearer or moves away. With
// an orthographic camera the one face the camera looks at is drawn instead,
// stretched over the render target in 2D.
//
// The faces share one static buffer of 24 vertices (four per face, drawn as
// a fan each) and the built-in "Unlit Textured No Depth" renderer, one
// material per face. Without that renderer (no built-in effects) the node
// logs it once, at construction, keeps no materials and draws nothing.
class CSkyBoxSceneNode : public ISceneNode {
public:
    typedef boost::intrusive_ptr<video::ITexture> TexturePtr;

    // Faces and the texture each takes: 0 (z = -10) front, 1 (x = +10)
    // left, 2 (z = +10) back, 3 (x = -10) right, 4 (y = +10) top, 5
    // (y = -10) bottom. A null texture leaves its face undrawn.
    CSkyBoxSceneNode(video::IVideoDriver* driver, const TexturePtr& top, const TexturePtr& bottom,
                     const TexturePtr& left, const TexturePtr& right, const TexturePtr& front,
                     const TexturePtr& back, s32 id);

    static constexpr u32 FaceCount = 6;

    // Sky box pass, every frame.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // A point at the node's origin: never culled anyway.
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    // The face material (null without the built-in renderer); index below 6.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return FaceCount; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SKY_BOX; }
    // Shares the six face materials (a face texture changed through one
    // node changes in both) and the cube; in a scene or not.
    ISceneNode* clone() override;

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return m_streams; }
    u16 getTextureParameterId() const { return m_textureParameter; }

private:
    // The face the camera looks at along look (need not be unit length):
    // the face whose plane the direction meets, the X axis winning ties,
    // then Y.
    static u32 faceSeenAlong(const core::vector3df& look);
    void buildGeometry(video::IVideoDriver* driver);
    // The face's texture as its material holds it; null when it has none.
    TexturePtr faceTexture(u32 face) const;
    void renderAroundCamera(video::IVideoDriver* driver, const core::vector3df& cameraPosition);
    void renderOrthographic(video::IVideoDriver* driver, const core::vector3df& look);

    core::aabbox3df m_box;
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
    boost::intrusive_ptr<video::CMaterial> m_materials[FaceCount];
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> m_attributeMap;
    u16 m_textureParameter;
};

} // namespace scene
} // namespace quarn
