#pragma once

#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/line3d.h"
#include "quarn/core/vector2d.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace collada {

class CColladaDatabase;
class CRootSceneNode;

// A glow sprite over a light: a textured quad facing the viewer, about two
// units in front of the camera on the line of sight to the node, so its
// size on screen follows its width and height rather than its distance. It
// turns about the viewing direction by rotation offset + (distance / 50) x
// pi x rotation factor, and is drawn with the depth test set to "always".
//
// The four vertices live in the node and a client-memory driver buffer
// wraps them: a frame rewrites 144 bytes and allocates nothing.
class CCoronasSceneNode : public scene::ISceneNode {
public:
    // One interleaved vertex, in the streams' attribute order.
    struct SVertex {
        core::vector3df position;
        core::vector2df texCoord;
        core::vector3df normal;
        video::SColor color;
    };
    // Answers true when something hides the corona; gets the segment from
    // the node to the active camera (absolute positions).
    typedef std::function<bool(const core::line3df&)> BlockedTest;

    // Id -1 at the origin; size, rotation and name from the record. The
    // root is borrowed; driver makes the vertex buffer (none without one).
    CCoronasSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver,
                      const db::SCoronasRecord& coronas, CRootSceneNode* root);
    ~CCoronasSceneNode() override;

    // A width or height of exactly 0 becomes 1.
    virtual void setSize(const core::dimension2df& size);
    const core::dimension2df& getSize() const { return m_size; }

    // Only "Width", "Height" and "VColor" (vertex 0's colour).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Reads those three: the colour goes to vertex 0 alone, the size
    // through setSize.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    // Not registered while the blocked test answers true; otherwise in the
    // automatic pass with render data 1 and the node's own layer. Always
    // true, so the children register either way.
    bool onRegisterSceneNode() override;
    // Lays out the quad for the active camera; draws it when renderData is
    // not null.
    void render(void* renderData) override;
    // (-1, -1, -1) to (1, 1, 1), whatever the size.
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    scene::E_SCENE_NODE_TYPE getType() const override;

    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return 1; }
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) { m_material = material; }

    void setBlockedTest(const BlockedTest& test) { m_blockedTest = test; }
    f32 getRotationFactor() const { return m_rotationFactor; }
    f32 getRotationOffset() const { return m_rotationOffset; }
    CRootSceneNode* getRoot() const { return m_root; }
    const SVertex* getVertices() const { return m_vertices; }
    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return m_streams; }

    // The turn for a distance to the camera: rotation offset + (distance /
    // 50) x pi x rotation factor, in radians.
    f32 getAngle(f32 distance) const;

private:
    void logAngle(f32 angle) const;

    f32 m_rotationFactor;
    f32 m_rotationOffset;
    core::dimension2df m_size;
    core::aabbox3df m_box;
    boost::intrusive_ptr<video::CMaterial> m_material;
    SVertex m_vertices[4];
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
    CRootSceneNode* m_root;
    BlockedTest m_blockedTest;
};

} // namespace collada
} // namespace quarn
