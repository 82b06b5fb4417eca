#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <vector>

namespace quarn {
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace quarn

// A textured streak that faces the camera, from minus its direction (the
// start, in the node's own space) to the node's position (the end). The
// shared part of the laser beam and the bullet trail: eight vertices in a
// client-memory buffer rewritten on every draw, of which the first quad is
// drawn; the second, a quarter turn about the axis, is kept filled but never
// shown. Drawn in the automatic pass. Main thread.
class CBeamSceneNode : public quarn::scene::ISceneNode {
public:
    struct SVertex {
        float x, y, z;
        float u, v;
        quarn::u8 rgba[4];
    };
    enum { VERTEX_COUNT = 8, INDEX_COUNT = 12, DRAWN_INDICES = 6, VERTEX_STRIDE = 24 };

    ~CBeamSceneNode() override;

    // The texture into the material's first texture parameter (none when the
    // material has no such parameter), the half-width from the axis to each
    // long edge. The third value is not used.
    virtual void initNode(const boost::intrusive_ptr<quarn::video::ITexture>& texture, int halfWidth, int second);

    // The box of the origin and minus the direction, grown by the half-width.
    void setDirection(const quarn::core::vector3df& direction);
    // The node moves to the end; the direction runs from start to end.
    void setDirectionAndPosition(const quarn::core::vector3df& start, const quarn::core::vector3df& end);

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_boundingBox; }
    void setBoundingBox(const quarn::core::aabbox3df& box) { m_boundingBox = box; }
    // The one material, whatever the index.
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32 index) const override;
    quarn::u32 getMaterialCount() const override { return 1; }
    // 'h', 'l', 'b', 'l', the first letter in the lowest byte (both kinds).
    quarn::scene::E_SCENE_NODE_TYPE getType() const override;

    const quarn::core::vector3df& getDirection() const { return m_direction; }
    float getHalfWidth() const { return m_halfWidth; }
    // The eight vertices as the last draw (or construction) left them.
    std::vector<SVertex> getVertices() const;

protected:
    // texCoords: the (u, v) of vertices 0 to 7.
    CBeamSceneNode(quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver, const float (&texCoords)[8][2]);

    // The texture coordinates written before a draw; the base keeps them.
    virtual void fillTexCoords(SVertex*) {}

    quarn::video::IVideoDriver* m_driver = nullptr;
    quarn::core::aabbox3df m_boundingBox;
    boost::intrusive_ptr<quarn::video::CMaterial> m_material;
    float m_halfWidth = 0;
    quarn::core::vector3df m_direction;

private:
    void buildBuffers(const float (&texCoords)[8][2]);
    // The quad seen from the active camera, in the node's space.
    void placeCorners(SVertex* vertices);

    boost::intrusive_ptr<quarn::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<quarn::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<quarn::video::IBuffer> m_indexBuffer;
};
