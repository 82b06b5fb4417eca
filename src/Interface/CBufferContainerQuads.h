#pragma once

#include "Interface/CBufferContainer.h"

#include "quarn/core/SColor.h"
#include "quarn/core/rect.h"
#include "quarn/core/vector3d.h"

// A batch of screen-space quads drawn in one call: coloured rectangles
// with one constant texture coordinate (AddQuad2D), and clipped textured
// rectangles with a colour per corner (add2DRectangle), whose texture
// switch draws what is pending first (set2DTexture). Vertices are
// Position and Color0 (16 bytes) or Position, TexCoord0 and Color0 (24
// bytes), z 0, in pixels of the driver's 2D mode; storage is reserved at
// 24 bytes a vertex whatever the layout. Quad indices f, f+1, f+2, f, f+2,
// f+3 from its first vertex f. Main thread only.
class CBufferContainerQuads : public CBufferContainer {
public:
    enum {
        UNTEXTURED_MASK = 0x40000,
        TEXTURED_MASK = 0x40002,
        INITIAL_VERTICES = 200,
        INITIAL_INDICES = 200,
        RESERVED_BYTES_PER_VERTEX = 24
    };

    explicit CBufferContainerQuads(quarn::video::IVideoDriver* driver) : CBufferContainer(driver) {}
    ~CBufferContainerQuads() override;

    void render() override;
    // A texture: the textured blend material over it, the textured layout
    // and no buffers. None (or no texture parameter): the untextured blend
    // material without depth and untextured buffers for 200 vertices.
    void InitNode(const boost::intrusive_ptr<quarn::video::ITexture>& texture) override;
    void InitBuffer(int vertexCount, int indexCount, quarn::u32 mask) override;
    // The rectangle batch of the 2D interface: the textured layout, the
    // untextured blend material, buffers for 200 vertices.
    void InitBatchNode();

    // A width x height quad from the position's x and y, every corner the
    // colour and (with texture coordinates in the layout) (u, v).
    void AddQuad2D(const quarn::core::vector3df& position, quarn::video::SColor colour, float width, float height,
                   float u, float v);
    // The source rectangle of the current texture (texels; none: plain
    // colour) into the target, corner colours upper-left, lower-left,
    // lower-right, upper-right, cut to clip when given; nothing when the
    // target lies wholly outside it.
    void add2DRectangle(const quarn::core::rect<quarn::s32>& target, const quarn::core::rect<quarn::s32>& source,
                        const quarn::video::SColor* colours, const quarn::core::rect<quarn::s32>* clip);
    // Makes the texture the batch's (drawing what is pending with the
    // previous one first) and returns the material it draws with.
    boost::intrusive_ptr<quarn::video::CMaterial> set2DTexture(boost::intrusive_ptr<quarn::video::ITexture> texture);

    float GetInverseTextureWidth() const { return m_inverseWidth; }
    float GetInverseTextureHeight() const { return m_inverseHeight; }

private:
    // Vertex m_vertexCount in the current layout.
    void writeVertex(quarn::u8* vertices, float x, float y, float u, float v, quarn::video::SColor colour);
    // The six indices of the quad whose first vertex is first.
    void addQuadIndices(int first);

    float m_inverseWidth = 0.f;
    float m_inverseHeight = 0.f;
};
