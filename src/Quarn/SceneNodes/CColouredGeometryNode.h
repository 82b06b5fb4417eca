#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/triangle3d.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace quarn

// What the box, cylinder and plane nodes share: one interleaved buffer of
// coloured vertices (position, then the colour's four bytes; 16 bytes a
// vertex), two index lists split by the opacity of their colours, drawn with
// the shared instances of the built-in unlit renderers (opaque and blended),
// and the triangle collection over both lists.
//
// These nodes never register for the scene manager's pass: whoever owns one
// draws it by calling render, and its bounding box serves culling and
// queries only.
class CColouredGeometryNode : public quarn::scene::ISceneNode {
public:
    enum E_LIST { OPAQUE_LIST = 0, TRANSLUCENT_LIST = 1, LIST_COUNT = 2 };
    // The type codes of the bodies, which only these nodes answer: the
    // frame tells a body from a model by its type, cheaper than a cast.
    static constexpr quarn::u32 BOX_TYPE = quarn::scene::makeSceneNodeTypeCode('h', 'l', 'b', 'x');
    static constexpr quarn::u32 CYLINDER_TYPE = quarn::scene::makeSceneNodeTypeCode('h', 'l', 'c', 'y');
    static constexpr quarn::u32 PLANE_TYPE = quarn::scene::makeSceneNodeTypeCode('h', 'l', 'p', 'l');
    // The node as a body, or null.
    static CColouredGeometryNode* AsBody(quarn::scene::ISceneNode* node) {
        const quarn::u32 type = quarn::u32(node->getType());
        const bool body = type == BOX_TYPE || type == CYLINDER_TYPE || type == PLANE_TYPE;
        return body ? static_cast<CColouredGeometryNode*>(node) : nullptr;
    }
    enum { VERTEX_STRIDE = 16 };

    struct SVertex {
        float x, y, z;
        quarn::u8 rgba[4];
    };

    explicit CColouredGeometryNode(int id);
    ~CColouredGeometryNode() override;

    bool onRegisterSceneNode() override { return false; }
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_boundingBox; }
    // Copies the box; the transformed box is left as it was.
    void setBoundingBox(const quarn::core::aabbox3df& box) { m_boundingBox = box; }

    // Appends the node's triangles in world space, each with its corners in
    // reverse index order: the opaque list, then the translucent one.
    void CollectTriangles(std::vector<quarn::core::triangle3df>& out) const;

    int GetIndexCount(E_LIST list) const { return m_indexCount[list]; }
    // The indices in use in a list, read back from its buffer.
    std::vector<quarn::u16> GetIndices(E_LIST list) const;
    // The vertices as the buffer holds them.
    std::vector<SVertex> GetVertices() const;
    const boost::intrusive_ptr<quarn::video::CVertexStreams>& GetVertexStreams() const { return m_streams; }
    // The driver the node builds and draws with in place of its scene's: a
    // level's objects are set up before their group enters the frame's
    // scene, and a node taken out of a scene keeps that scene's pointer
    // after the scene has gone. Not owned; null: the scene's.
    void SetDriver(quarn::video::IVideoDriver* driver) { m_ownDriver = driver; }

protected:
    static bool isOpaque(const quarn::video::SColor& colour) { return colour.getAlpha() == 255; }

    // The two shared materials, the streams over a new vertex buffer, and
    // index buffers of indexBytes each (none allocated for 0).
    void createResources(quarn::u32 indexBytes);
    // Resizes the vertex buffer's owned, zero-filled data and the streams'
    // vertex count.
    void allocateVertices(quarn::u32 count);
    void allocateIndices(E_LIST list, quarn::u32 count);

    // Sets the world transformation to the node's.
    bool setWorldTransform(quarn::video::IVideoDriver* driver) const;
    // One list, with its material's technique.
    void drawList(quarn::video::IVideoDriver* driver, E_LIST list, const boost::intrusive_ptr<quarn::video::CMaterial>& material,
                  quarn::u32 vertexEnd) const;
    quarn::video::IVideoDriver* driver() const;

    // Writes go through these: a list is mapped for the rebuild and its
    // count grows by each append.
    class CIndexWriter {
    public:
        CIndexWriter(CColouredGeometryNode& node);
        ~CIndexWriter();
        void append(E_LIST list, quarn::u16 a, quarn::u16 b, quarn::u16 c);

    private:
        CColouredGeometryNode& m_node;
        quarn::u16* m_data[LIST_COUNT];
    };
    class CVertexWriter {
    public:
        explicit CVertexWriter(CColouredGeometryNode& node);
        ~CVertexWriter();
        void set(quarn::u32 index, float x, float y, float z, const quarn::video::SColor& colour);

    private:
        CColouredGeometryNode& m_node;
        SVertex* m_data;
    };

    quarn::core::aabbox3df m_boundingBox;
    boost::intrusive_ptr<quarn::video::CMaterial> m_materials[LIST_COUNT];
    boost::intrusive_ptr<quarn::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<quarn::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<quarn::video::IBuffer> m_indexBuffers[LIST_COUNT];
    int m_indexCount[LIST_COUNT];
    quarn::video::IVideoDriver* m_ownDriver = nullptr;
    // Capacities of the buffers, in vertices and indices.
    quarn::u32 m_vertexCapacity;
    quarn::u32 m_indexCapacity[LIST_COUNT];
};
