#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/core/SColor.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

struct SGroundView;

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The fog of war over the ground: a flat grid of dark vertices 100 units
// above the terrain whose alphas follow the local player's fog layer (0
// where units see, the never-seen alpha where no one has looked, opaque
// outside the playable area). It is rebuilt on every registration pass over
// the cells near the camera, and triangles whose corners are all clear are
// left out. Drawn blended, without depth, on the fog's rendering layer.
// The building placement grid derives from it for its buffers and drawing.
// Main thread only.
class CFogOfWarSceneNode : public quarn::scene::ISceneNode {
public:
    enum { RENDERING_LAYER = -18000, TILE_SIZE = 200, BORDER_TILES = 5, HEIGHT = 100, RAISED_Z = 2000 };
    // Grid vertex: position, colour (red, green, blue, alpha).
    struct SVertex {
        float x, y, z;
        quarn::u8 colour[4];
    };

    // driver: for the buffers and the material (null: nothing is drawn).
    CFogOfWarSceneNode(quarn::video::IVideoDriver* driver, quarn::s32 id);
    ~CFogOfWarSceneNode() override;

    virtual void CleanBuffers();
    // Spacing in world units, size in cells; the colour is not kept (each
    // regeneration sets the grid colour).
    virtual void Init(unsigned spacingX, unsigned spacingY, unsigned sizeX, unsigned sizeY, quarn::video::SColor colour);
    // Rebuilds the grid, over the camera's cells with limitToView.
    virtual void RegenerateGrid(bool limitToView);
    void setBoundingBox(const quarn::core::aabbox3df& box) { m_box = box; }

    // The level's view the node reads (not owned; null: no level).
    void SetView(const SGroundView* view) { m_view = view; }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_box; }
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32) const override { return m_material; }
    quarn::u32 getMaterialCount() const override { return 1; }

    unsigned GetSpacingX() const { return m_spacingX; }
    unsigned GetSpacingY() const { return m_spacingY; }
    unsigned GetSizeX() const { return m_sizeX; }
    unsigned GetSizeY() const { return m_sizeY; }
    quarn::video::SColor GetGridColor() const { return m_gridColor; }
    void SetSpacing(unsigned x, unsigned y) {
        m_spacingX = x;
        m_spacingY = y;
    }
    void SetSize(unsigned x, unsigned y) {
        m_sizeX = x;
        m_sizeY = y;
    }
    void SetGridColor(quarn::video::SColor colour) { m_gridColor = colour; }

    unsigned GetVertexCount() const { return m_vertexCount; }
    unsigned GetIndexCount() const { return m_indexCount; }
    unsigned GetIndexCapacity() const { return m_indexCapacity; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetVertexBuffer() const { return m_vertices; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetIndexBuffer() const { return m_indices; }
    // Draw calls the last render issued.
    int GetLastDrawCount() const { return m_lastDraws; }

protected:
    // Empty buffers of the given sizes, the streams over the vertex buffer.
    void allocateBuffers(unsigned vertexBytes, unsigned indexCount);
    // Draws the grid with the material, without the debug-switch check.
    void drawGrid();
    bool registerTransparent();

    quarn::video::IVideoDriver* m_driver;
    const SGroundView* m_view = nullptr;
    unsigned m_spacingX = 0;
    unsigned m_spacingY = 0;
    unsigned m_sizeX = 0;
    unsigned m_sizeY = 0;
    quarn::video::SColor m_gridColor;
    quarn::core::aabbox3df m_box;
    unsigned m_vertexCount = 0;
    unsigned m_indexCapacity = 0;
    unsigned m_indexCount = 0;
    boost::intrusive_ptr<quarn::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<quarn::video::IBuffer> m_vertices;
    boost::intrusive_ptr<quarn::video::IBuffer> m_indices;
    boost::intrusive_ptr<quarn::video::CMaterial> m_material;
    int m_lastDraws = 0;

private:
    // The streams over m_vertices for this node's vertex layout.
    virtual void setupStreams();
    // The alpha and height of grid vertex (x, y).
    void vertexFog(int x, int y, quarn::u8& alpha, float& z) const;
    bool m_reportedTooLarge = false;
};
