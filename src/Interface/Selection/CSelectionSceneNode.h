#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <vector>

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The selection markers of a running level, drawn in one call: a textured
// square under every selected object, a ring picked from the marker sheet
// by UV index, tinted in the owner's relation colour, lying flat or tilted
// to the ground, blinking for 1.5 s after the object was picked. The level
// empties it and adds one item per marker each frame; the vertex buffer is
// rewritten once a frame and grows (never below 10 quads, indices written
// only then) with the number of markers. Main thread.
class CSelectionSceneNode : public quarn::scene::ISceneNode {
public:
    enum { RENDERING_LAYER = -15000, MIN_QUADS = 10, HEIGHT_ABOVE = 25 };
    // "s", "e", "l", "0" from the least significant byte up.
    static const quarn::u32 TypeCode = 0x306C6573u;

    struct SSelectionItem {
        quarn::core::vector3df position;
        quarn::video::SColor colour;
        int uvIndex;
        float halfSize;
        bool followGround;
        float heightOffset;
        int blinkStart;
    };
    struct SUVCoords {
        float u1, u2, v1, v2;
    };
    struct SVertex {
        float x, y, z;
        float u, v;
        quarn::u8 colour[4];
    };
    // The ground's normal at a point, (0, 0, 1) on flat ground.
    typedef std::function<quarn::core::vector3df(float x, float y)> TGroundNormal;

    explicit CSelectionSceneNode(quarn::video::IVideoDriver* driver);
    ~CSelectionSceneNode() override;

    // A texture: the textured blend material over it; none: untextured.
    void InitNode(const boost::intrusive_ptr<quarn::video::ITexture>& texture);
    // The pixel rectangle of a texture of the size, as the next UV index.
    void AddTextureUV(int x1, int y1, int x2, int y2, int textureWidth, int textureHeight);
    void AddSelectionItem(const quarn::core::vector3df& position, quarn::video::SColor colour, int uvIndex, float size,
                          bool followGround, int blinkStart, int heightOffset);
    void ResetSelectionItems() { m_items.clear(); }
    void SetGroundNormal(TGroundNormal normal) { m_groundNormal = std::move(normal); }
    // The frame time (ms) the blink is measured against.
    void SetFrameTime(int nowMs) { m_now = nowMs; }

    // Room for quadCount quads (index pattern written when it grows).
    void InitBufferQuads(int quadCount);
    // Writes the markers' vertices (also what render draws).
    void FillVertices();

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_box; }
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32) const override { return m_material; }
    quarn::u32 getMaterialCount() const override { return 1; }
    quarn::scene::E_SCENE_NODE_TYPE getType() const override {
        return static_cast<quarn::scene::E_SCENE_NODE_TYPE>(TypeCode);
    }

    const std::vector<SSelectionItem>& Items() const { return m_items; }
    const std::vector<SUVCoords>& UVs() const { return m_uvs; }
    int GetQuadCapacity() const { return m_vertexCapacity / 4; }
    // The vertices written by the last fill, four a marker.
    const std::vector<SVertex>& LastVertices() const { return m_written; }
    int GetDrawCount() const { return m_draws; }

private:
    void initBuffer(int vertexCount, int indexCount);

    quarn::video::IVideoDriver* m_driver;
    quarn::core::aabbox3df m_box;
    boost::intrusive_ptr<quarn::video::CMaterial> m_material;
    int m_vertexCapacity = 0;
    int m_indexCapacity = 0;
    boost::intrusive_ptr<quarn::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<quarn::video::IBuffer> m_vertices;
    boost::intrusive_ptr<quarn::video::IBuffer> m_indices;
    std::vector<SUVCoords> m_uvs;
    std::vector<SSelectionItem> m_items;
    std::vector<SVertex> m_written;
    TGroundNormal m_groundNormal;
    int m_now = 0;
    int m_draws = 0;
};
