#pragma once

#include "quarn/core/vector2d.h"
#include "quarn/scene/IBillboardSceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"

namespace quarn {
namespace video {
class CMaterial;
class IVideoDriver;
} // namespace video
namespace scene {

// A textured rectangle centred on the node, turned each frame across the
// active camera's viewing direction (every billboard of a frame faces the
// same way), shaded from a top to a bottom colour. The four vertices live
// in the node and are rewritten in place each frame; the driver reads them
// through a client-memory buffer, so a frame allocates nothing.
class CBillboardSceneNode : public IBillboardSceneNode {
public:
    // One interleaved vertex as the streams describe it.
    struct SVertex {
        core::vector3df position;
        core::vector2df texCoord;
        core::vector3df normal;
        video::SColor color;
    };

    CBillboardSceneNode(video::IVideoDriver* driver, s32 id, const core::vector3df& position,
                        const core::dimension2df& size, video::SColor top, video::SColor bottom);

    // A zero side becomes 1; the box is a cube of half-side
    // (width + height) / 6 of the size given, so (0, 0) makes a point box.
    void setSize(const core::dimension2df& size) override;
    const core::dimension2df& getSize() const override { return m_size; }
    void setColor(video::SColor color) override;
    void setColor(video::SColor top, video::SColor bottom) override;
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    // Automatic pass: the material's technique picks solid or transparent.
    bool onRegisterSceneNode() override;
    // Faces the active camera; draws only when renderData is not null.
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    // The one material whatever the index.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return 1; }
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material);
    // "Width", "Height", "Shade_Top", "Shade_Down" after the node's own.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }
    // Same id, position, size and material, but white; in a scene or not.
    ISceneNode* clone() override;

    const SVertex* getVertices() const { return m_vertices; }
    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return m_streams; }

private:
    // White, with no vertex buffer yet.
    CBillboardSceneNode(s32 id, const core::vector3df& position, const core::dimension2df& size);
    // The streams over a buffer that holds this node's vertices.
    void drawFrom(const boost::intrusive_ptr<video::IBuffer>& buffer);

    core::dimension2df m_size;
    core::aabbox3df m_box;
    boost::intrusive_ptr<video::CMaterial> m_material;
    SVertex m_vertices[4];
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
};

} // namespace scene
} // namespace quarn
