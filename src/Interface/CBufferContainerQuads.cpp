/*
 * Batches screen rectangles as four vertices and six indices each, drawn as triangles in one call.
 * The attribute mask chooses between a layout with texture coordinates and one without, and
 * writeVertex follows it. One material and texture serve a whole batch, so set2DTexture draws the
 * pending quads before it switches. Quads otherwise wait until render or until the index range is
 * full.
 */
#include "Interface/CBufferContainerQuads.h"

#include "Interface/Clip2D.h"

#include "quarn/video/shader/EPrimitiveType.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <algorithm>
#include <cstring>

using namespace quarn;

namespace {

bool hasTexCoords(u32 mask) {
    return (mask & video::getVertexAttributeBit(video::EVA_TEXCOORD0)) != 0;
}

} // namespace

CBufferContainerQuads::~CBufferContainerQuads() = default;

void CBufferContainerQuads::InitNode(const boost::intrusive_ptr<video::ITexture>& texture) {
    if (texture) {
        m_material = newMaterial(video::EMT_UNLIT_TEXTURED_BLEND);
        const u16 parameter = textureParameterOf(m_material);
        if (parameter != 0xFFFF) {
            m_material->setParameterCvt(parameter, 0, texture);
            // The mask is set although no buffers are made: the owner must still call InitBuffer,
            // and writeVertex reads the mask to choose its layout.
            m_attributeMask = TEXTURED_MASK;
            return;
        }
    }
    m_material = newMaterial(video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    m_attributeMask = UNTEXTURED_MASK;
    InitBuffer(INITIAL_VERTICES, INITIAL_INDICES, UNTEXTURED_MASK);
}

// Combines the textured layout with an untextured material, so set2DTexture can later bring in a
// texture without new buffers or a new layout.
void CBufferContainerQuads::InitBatchNode() {
    m_attributeMask = TEXTURED_MASK;
    m_material = newMaterial(video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    InitBuffer(INITIAL_VERTICES, INITIAL_INDICES, TEXTURED_MASK);
}

void CBufferContainerQuads::InitBuffer(int vertexCount, int indexCount, u32 mask) {
    if (!prepareBuffers(vertexCount, indexCount, mask))
        return;
    // Room for the textured layout whichever is laid out.
    m_bytesPerVertex = RESERVED_BYTES_PER_VERTEX;
    // The stride it returns is not kept: m_bytesPerVertex only sizes the storage, while
    // writeVertex steps by the packed 24 or 16 bytes.
    layOut();
    allocateStorage();
}

void CBufferContainerQuads::writeVertex(u8* vertices, float x, float y, float u, float v, video::SColor colour) {
    const bool textured = hasTexCoords(m_attributeMask);
    // Position, coordinates and colour take 12 + 8 + 4 = 24 bytes, or 16 without coordinates.
    // Textured vertex 3 thus starts at byte 72, with its colour at byte 92.
    u8* out = vertices + size_t(m_vertexCount) * (textured ? 24u : 16u);
    const float position[3] = {x, y, 0.f};
    std::memcpy(out, position, sizeof(position));
    out += sizeof(position);
    if (textured) {
        const float uv[2] = {u, v};
        std::memcpy(out, uv, sizeof(uv));
        out += sizeof(uv);
    }
    std::memcpy(out, &colour.color, sizeof(colour.color));
    ++m_vertexCount;
}

// Two triangles share the diagonal from the first corner to the third: first = 4 gives 4, 5, 6 and
// 4, 6, 7. The four vertices must already be written in order around the quad.
void CBufferContainerQuads::addQuadIndices(int first) {
    GrowIndexBuffer(6);
    u16* indices = mappedIndices();
    if (!indices || m_indexCapacity < m_indexCount + 6)
        return;
    for (int k : {0, 1, 2, 0, 2, 3})
        indices[m_indexCount++] = u16(first + k);
}

// All four corners get the same u and v, so the whole quad samples a single texel position. The z
// of the position is not used; writeVertex puts 0 there.
void CBufferContainerQuads::AddQuad2D(const core::vector3df& position, video::SColor colour, float width,
                                      float height, float u, float v) {
    flushBeforeOverflow(4);
    GrowVertexBuffer(4);
    u8* vertices = mappedVertices();
    // If growth failed the quad is left out whole, before its first vertex is written.
    if (!vertices || m_vertexCapacity < m_vertexCount + 4)
        return;
    const int first = m_vertexCount;
    const float x = position.X, y = position.Y;
    writeVertex(vertices, x, y, u, v, colour);
    writeVertex(vertices, x, y + height, u, v, colour);
    writeVertex(vertices, x + width, y + height, u, v, colour);
    writeVertex(vertices, x + width, y, u, v, colour);
    addQuadIndices(first);
}

void CBufferContainerQuads::add2DRectangle(const core::rect<s32>& target, const core::rect<s32>& source,
                                           const video::SColor* colours, const core::rect<s32>* clip) {
    flushBeforeOverflow(4);
    GrowVertexBuffer(4);
    u8* vertices = mappedVertices();
    if (!vertices || m_vertexCapacity < m_vertexCount + 4)
        return;
    const video::SColor white(255, 255, 255, 255);
    // One colour per corner, in the order the vertices are written: top left, bottom left, bottom
    // right, top right.
    const video::SColor c[4] = {colours ? colours[0] : white, colours ? colours[1] : white,
                                colours ? colours[2] : white, colours ? colours[3] : white};
    core::rect<s32> d = target;
    core::rect<f32> t(0.f, 0.f, 0.f, 0.f);
    if (m_texture) {
        // Source pixels become texture coordinates through the inverse sizes kept by set2DTexture:
        // x 64 in a texture 256 wide gives 0.25.
        t = core::rect<f32>(f32(source.UpperLeftCorner.X) * m_inverseWidth,
                            f32(source.UpperLeftCorner.Y) * m_inverseHeight,
                            f32(source.LowerRightCorner.X) * m_inverseWidth,
                            f32(source.LowerRightCorner.Y) * m_inverseHeight);
        // Clips the target and the texture coordinates together, so the visible part keeps its
        // piece of the image. False ends the call before a vertex is added.
        if (clip && !Clip2DRectangle(d, t, *clip, nullptr))
            return;
    } else if (clip) {
        d.UpperLeftCorner.X = std::max(d.UpperLeftCorner.X, clip->UpperLeftCorner.X);
        d.LowerRightCorner.X = std::min(d.LowerRightCorner.X, clip->LowerRightCorner.X);
        d.UpperLeftCorner.Y = std::max(d.UpperLeftCorner.Y, clip->UpperLeftCorner.Y);
        d.LowerRightCorner.Y = std::min(d.LowerRightCorner.Y, clip->LowerRightCorner.Y);
        // A target outside the clip would come out reversed; this folds it to zero size. Target x
        // 10 to 20 against clip 30 to 40 gives 30 to 20, then 20 to 20. The quad is still added
        // but covers nothing.
        d.UpperLeftCorner.X = std::min(d.UpperLeftCorner.X, d.LowerRightCorner.X);
        d.UpperLeftCorner.Y = std::min(d.UpperLeftCorner.Y, d.LowerRightCorner.Y);
    }
    const int first = m_vertexCount;
    const f32 left = f32(d.UpperLeftCorner.X), top = f32(d.UpperLeftCorner.Y);
    const f32 right = f32(d.LowerRightCorner.X), bottom = f32(d.LowerRightCorner.Y);
    writeVertex(vertices, left, top, t.UpperLeftCorner.X, t.UpperLeftCorner.Y, c[0]);
    writeVertex(vertices, left, bottom, t.UpperLeftCorner.X, t.LowerRightCorner.Y, c[1]);
    writeVertex(vertices, right, bottom, t.LowerRightCorner.X, t.LowerRightCorner.Y, c[2]);
    writeVertex(vertices, right, top, t.LowerRightCorner.X, t.UpperLeftCorner.Y, c[3]);
    addQuadIndices(first);
}

boost::intrusive_ptr<video::CMaterial>
CBufferContainerQuads::set2DTexture(boost::intrusive_ptr<video::ITexture> texture) {
    // The same texture again costs no flush, so runs of quads from one sheet stay in one batch.
    if (texture == m_texture)
        return m_material;
    // The pending quads belong to the old texture and must be drawn before the material changes.
    render();
    m_texture = texture;
    if (texture) {
        // A texture of zero width or height gives 0 instead of a division by zero.
        m_inverseWidth = texture->getWidth() ? 1.f / f32(texture->getWidth()) : 0.f;
        m_inverseHeight = texture->getHeight() ? 1.f / f32(texture->getHeight()) : 0.f;
        u16 parameter = textureParameterOf(m_material);
        // An untextured material has no place for the texture, so a textured one replaces it; a
        // material that already has the parameter is kept and only gets the new texture.
        if (parameter == 0xFFFF) {
            m_material = newMaterial(video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);
            parameter = textureParameterOf(m_material);
        }
        // Still 0xFFFF when the new material could not be made, which keeps a null material from
        // being used here.
        if (parameter != 0xFFFF)
            m_material->setParameterCvt(parameter, 0, texture);
    } else if (!m_material || textureParameterOf(m_material) != 0xFFFF) {
        // Without a texture, a material that expects one is replaced; one that is already
        // untextured stays.
        m_material = newMaterial(video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    }
    return m_material;
}

void CBufferContainerQuads::render() {
    // Draws without attribute maps, which is why InitBuffer here, unlike the point sprites' one,
    // builds none.
    drawBatch(video::EPT_TRIANGLES, false);
}
