// Immediate drawing, the driver-owned resources it draws through, 2D
// rectangle clipping and the checks every texture creation passes.
//
// Immediate draws allocate nothing per call: three client-memory buffers are
// pointed at the caller's arrays (or a few vertices on the stack) for one
// draw and emptied again before returning, so no buffer outlives the data it
// borrowed.

#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/STextureManagerHooks.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/driver/ITexture.h"

namespace quarn {
namespace video {

namespace {

// The interleaved stream set's vertex.
struct SColorVertex {
    // Color sits at byte 0 and the position at byte 4. createImmediateResources writes these
    // offsets out by hand, so reordering the fields would feed color bytes in as coordinates while
    // the size assertion still passed.
    SColor color;
    f32 x, y, z;
};
static_assert(sizeof(SColorVertex) == 16, "interleaved immediate vertex");

// Goes with a null index buffer: the vertices are then taken in array order.
const E_INDEX_TYPE NoIndexType = EIT_NONE;
const u32 ClientMemory = IBuffer::USAGE_CLIENT_MEMORY;

// Indexed by E_TEXTURE_TYPE, so the order must follow the enum; the assertion below checks the
// count, not the order.
const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle"};
static_assert(sizeof(TextureTypeNames) / sizeof(TextureTypeNames[0]) == ETT_COUNT, "one name per texture type");

// createTexture calls this for an error message even when the type itself is out of range. The
// unsigned cast turns a negative value into a large one, so one comparison covers both ends.
const char* textureTypeName(E_TEXTURE_TYPE type) {
    return (u32)type < ETT_COUNT ? TextureTypeNames[type] : "unknown";
}

// n & (n - 1) clears the lowest set bit, so a power of two leaves nothing: 8 & 7 is 0, but 12 & 11
// is 8. Zero would pass that test too, hence the separate check.
bool isPowerOfTwo(u32 n) { return n != 0 && (n & (n - 1)) == 0; }

// The attribute must be below 32, since a longer shift of a 32-bit value is undefined.
u32 bit(u32 attribute) { return 1u << attribute; }

} // namespace

// Creates the empty client-memory buffers and three vertex layouts over them. The layouts name
// buffers, not data, so a draw has only to point a buffer at its array and set the vertex count.
void IVideoDriver::createImmediateResources() {
    const E_BUFFER_USAGE usage = (E_BUFFER_USAGE)ClientMemory;
    m_vertexBuffer = createBuffer(EBT_VERTEX, usage, 0, 0, false);
    m_colorBuffer = createBuffer(EBT_VERTEX, usage, 0, 0, false);
    m_indexBuffer = createBuffer(EBT_INDEX, usage, 0, 0, false);

    // Matches SColorVertex: four color bytes at 0, three floats at 4, and 4 + 12 = 16 bytes to the
    // next vertex.
    const SVertexStream interleaved[] = {
        SVertexStream(m_vertexBuffer, 4, EVA_POSITION, EVAVT_FLOAT, 3, 16),
        SVertexStream(m_vertexBuffer, 0, EVA_COLOR0, EVAVT_UBYTE, 4, 16)};
    m_interleavedStreams =
        CVertexStreams::allocate(0, bit(EVA_POSITION) | bit(EVA_COLOR0), 0, 2, interleaved, 0);

    // For positions and colors kept in two packed arrays, as draw3DLines receives them; the
    // strides are the element sizes, 12 and 4.
    const SVertexStream separate[] = {SVertexStream(m_vertexBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12),
                                      SVertexStream(m_colorBuffer, 0, EVA_COLOR0, EVAVT_UBYTE, 4, 4)};
    m_separateStreams = CVertexStreams::allocate(0, bit(EVA_POSITION) | bit(EVA_COLOR0), 0, 2, separate, 0);

    // A 24-byte vertex: texture coordinates in bytes 0 to 7, color in 8 to 11, position in 12 to
    // 23.
    const SVertexStream textured[] = {SVertexStream(m_vertexBuffer, 12, EVA_POSITION, EVAVT_FLOAT, 3, 24),
                                      SVertexStream(m_vertexBuffer, 0, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 24),
                                      SVertexStream(m_vertexBuffer, 8, EVA_COLOR0, EVAVT_UBYTE, 4, 24)};
    m_texturedStreams = CVertexStreams::allocate(
        0, bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_COLOR0), 0, 3, textured, 0);
}

// Builds a stream of a single vertex at the origin, plus an attribute map that lets a shader
// wanting texture coordinates read from it as well. All four map slots share one map object.
void IVideoDriver::createForceCommitResources() {
    // The trailing parentheses zero the bytes, which read as three floats of 0.0.
    u8* origin = new u8[12]();
    boost::intrusive_ptr<IBuffer> buffer = createBuffer(EBT_VERTEX, EBU_STATIC, 12, origin, true);
    // The usage is read back from the buffer instead of being assumed to be EBU_STATIC; a
    // client-memory buffer is not bound here.
    if (buffer->getUsage() != ClientMemory)
        buffer->bindImpl(false);
    const SVertexStream position(buffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12);
    m_forceCommitStreams = CVertexStreams::allocate(1, bit(EVA_POSITION), 0, 1, &position, 0);
    // Position and TexCoord0 both read the one position stream.
    const u8 pairs[] = {0, 0, 1, 0};
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap(m_forceCommitStreams, 2, pairs, true));
    for (u32 i = 0; i < 4; ++i)
        m_forceCommitAttributeMaps[i] = map;
    // Set last, so the option never announces a stream and maps that are not yet built.
    m_options |= EO_FORCE_COMMIT_TEXTURE;
}

// The immediate draws depend on this having run; they test hasImplementationDependentData and draw
// nothing otherwise.
void IVideoDriver::initImplementationDependentData() {
    // Emptied first, so that a repeated initialization starts again with one pooled buffer instead
    // of adding to the old ones.
    m_processBufferPool.clear();
    m_processBufferPool.push_back(createBuffer(EBT_VERTEX, (E_BUFFER_USAGE)ClientMemory, 0, 0, false));
    createImmediateResources();
    if (queryFeature(EVDF_FORCE_COMMIT_TEXTURE))
        createForceCommitResources();
    createAppendBuffers();
}

// Drops what initImplementationDependentData built, users before the things they use: the batcher
// lets go before its buffers are destroyed, and the vertex streams go before the buffers they
// name. m_shaderManager must still exist.
void IVideoDriver::clearImplementationDependentData() {
    m_batcher.release();
    m_batcher.destroyBuffers();
    m_forceCommitStreams = 0;
    for (u32 i = 0; i < 4; ++i)
        m_forceCommitAttributeMaps[i] = 0;
    m_interleavedStreams = m_separateStreams = m_texturedStreams = 0;
    m_vertexBuffer = m_colorBuffer = m_indexBuffer = 0;
    // Without this flag the global parameters are not this driver's to release and stay as they
    // are.
    if (m_internalFlags & EIF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS)
        releaseGlobalParameters();
    if (m_ownedTextureManager)
        getTextureManagerHooks()->clearDriverSpecificResources(m_ownedTextureManager);
    m_shaderManager->clearDriverSpecificResources();
}

// Common end of the immediate draws. The caller has already pointed the buffers at its data and
// set the vertex count on the streams.
void IVideoDriver::drawBorrowed(const CVertexStreams& streams, const CPrimitiveStream& primitives) {
    draw(streams, primitives, 0, 0);
    // All three are emptied whichever layout was drawn, so callers need not say which ones they
    // filled. Skipping one would leave it pointing at a stack array that is about to vanish.
    m_vertexBuffer->reset(0, 0, false);
    m_colorBuffer->reset(0, 0, false);
    m_indexBuffer->reset(0, 0, false);
}

// Draws from two stack vertices, 32 bytes in the interleaved layout, without indices. Without the
// driver resources the buffers are null, so release builds return quietly where debug builds
// assert.
void IVideoDriver::draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color) {
    QUARN_ASSERT(hasImplementationDependentData());
    if (!hasImplementationDependentData())
        return;
    SColorVertex vertices[2] = {{color, start.X, start.Y, start.Z}, {color, end.X, end.Y, end.Z}};
    m_vertexBuffer->reset(sizeof(vertices), vertices, false);
    m_interleavedStreams->setVertexCount(2);
    drawBorrowed(*m_interleavedStreams,
                 CPrimitiveStream(boost::intrusive_ptr<IBuffer>(), 0, 2, 0, 2, NoIndexType, EPT_LINES));
}

// Places the line at z = 0 and leaves the current transforms in force, so the caller must have set
// up a projection that takes these units.
void IVideoDriver::draw2DLine(const core::position2di& start, const core::position2di& end, SColor color) {
    draw3DLine(core::vector3df((f32)start.X, (f32)start.Y, 0.0f), core::vector3df((f32)end.X, (f32)end.Y, 0.0f),
               color);
}

// Draws indexed line segments from separate arrays: one color per position and two indices per
// line. The indices must be below vertexCount, which nothing here checks.
void IVideoDriver::draw3DLines(const core::vector3df* positions, const u16* indices, const SColor* colors,
                               u32 vertexCount, u32 lineCount) {
    QUARN_ASSERT(hasImplementationDependentData());
    if (!hasImplementationDependentData())
        return;
    // Only read while drawing: the buffers never write to borrowed data.
    m_vertexBuffer->reset(vertexCount * 12, const_cast<core::vector3df*>(positions), false);
    m_colorBuffer->reset(vertexCount * 4, const_cast<SColor*>(colors), false);
    // Two 16-bit indices make 4 bytes a line: 3 lines take 12 bytes and are drawn as 6 indices.
    m_indexBuffer->reset(lineCount * 4, const_cast<u16*>(indices), false);
    m_separateStreams->setVertexCount(vertexCount);
    drawBorrowed(*m_separateStreams,
                 CPrimitiveStream(m_indexBuffer, 0, 2 * lineCount, 0, vertexCount, EIT_16BIT, EPT_LINES));
}

// Converts the integer points to floats at z = 0 in scratch memory, then hands over to
// draw3DLines. That call empties the buffers before it returns, so the scratch array may go at the
// end of this scope.
void IVideoDriver::draw2DLines(const core::position2di* positions, const u16* indices, const SColor* colors,
                               u32 vertexCount, u32 lineCount) {
    core::SScopedProcessArray<core::vector3df> points(vertexCount);
    if (!points.get()) {
        os::Printer::logf(ELL_ERROR, "No scratch memory for %u 2D line vertices", vertexCount);
        return;
    }
    // The scratch memory is raw, so the vectors are constructed in place rather than assigned.
    for (u32 i = 0; i < vertexCount; ++i)
        new (&points[i]) core::vector3df((f32)positions[i].X, (f32)positions[i].Y, 0.0f);
    draw3DLines(points.get(), indices, colors, vertexCount, lineCount);
}

// Draws the outline, not a filled face: three edges, each given by its two corner indices.
void IVideoDriver::draw3DTriangle(const core::triangle3df& triangle, SColor color) {
    const core::vector3df corners[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
    const u16 indices[6] = {0, 1, 1, 2, 2, 0};
    const SColor colors[3] = {color, color, color};
    draw3DLines(corners, indices, colors, 3, 3);
}

// Draws the twelve edges of the box. Corner k takes its side from its bits: 4 selects X, 1 selects
// Y, 2 selects Z. Corner 5 is thus at maximum X, maximum Y and minimum Z.
void IVideoDriver::draw3DBox(const core::aabbox3df& box, SColor color) {
    const core::vector3df center = (box.MinEdge + box.MaxEdge) * 0.5f;
    const core::vector3df half = (box.MaxEdge - box.MinEdge) * 0.5f;
    core::vector3df corners[8];
    for (u32 k = 0; k < 8; ++k)
        corners[k] = core::vector3df((k & 4) ? center.X + half.X : center.X - half.X,
                                     (k & 1) ? center.Y + half.Y : center.Y - half.Y,
                                     (k & 2) ? center.Z + half.Z : center.Z - half.Z);
    // The first four pairs circle the odd corners (maximum Y), the next four the even ones
    // (minimum Y), and the last four join the two loops. The two corners of an edge differ in
    // exactly one bit, which is a quick check after an edit.
    const u16 indices[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6, 6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    SColor colors[8];
    for (u32 k = 0; k < 8; ++k)
        colors[k] = color;
    draw3DLines(corners, indices, colors, 8, 12);
}

// Reads four colors, for the corners (-1,-1), (-1,1), (1,-1) and (1,1) in that order. With
// identity transforms these positions are clip coordinates and span the viewport.
void IVideoDriver::drawFullScreenQuad(const SColor* colors) {
    QUARN_ASSERT(hasImplementationDependentData());
    if (!hasImplementationDependentData())
        return;
    // Taken as copies, because the setTransform calls below replace the originals; they are put
    // back after the draw.
    const core::matrix4 view = getTransform(ETS_VIEW);
    const core::matrix4 world = getTransform(ETS_WORLD);
    const core::matrix4 projection = getTransform(ETS_PROJECTION);
    const core::matrix4 identity;
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_WORLD, identity);
    setTransform(ETS_PROJECTION, identity);
    // Strip order: the second triangle reuses vertices 1 and 2, so listing the corners around the
    // edge would not cover the quad.
    SColorVertex vertices[4] = {{colors[0], -1, -1, 0}, {colors[1], -1, 1, 0}, {colors[2], 1, -1, 0},
                                {colors[3], 1, 1, 0}};
    m_vertexBuffer->reset(sizeof(vertices), vertices, false);
    m_interleavedStreams->setVertexCount(4);
    drawBorrowed(*m_interleavedStreams,
                 CPrimitiveStream(boost::intrusive_ptr<IBuffer>(), 0, 4, 0, 4, NoIndexType, EPT_TRIANGLE_STRIP));
    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
}

// Cuts dst to clipRect and moves texture coordinates and corner colors by the same fractions;
// colors may be null. Returns false, with nothing changed, when the rectangles lie apart.
// Rectangles that merely touch pass and leave a result of zero width or height.
bool IVideoDriver::clip(core::rect<s32>& dst, core::rect<f32>& tex, const core::rect<s32>& clipRect,
                        SColor* colors) {
    enum { UPPER_LEFT, LOWER_LEFT, LOWER_RIGHT, UPPER_RIGHT };
    if (clipRect.LowerRightCorner.X < dst.UpperLeftCorner.X || clipRect.LowerRightCorner.Y < dst.UpperLeftCorner.Y ||
        dst.LowerRightCorner.X < clipRect.UpperLeftCorner.X || dst.LowerRightCorner.Y < clipRect.UpperLeftCorner.Y)
        return false;
    // X := A with B by h moves corner X toward the opposite corner by the
    // clipped fraction h.
    auto blend = [colors](int x, int a, int b, f32 h) {
        if (colors)
            colors[x] = colors[a].getInterpolated(colors[b], h);
    };
    // The edges are cut one after another, each fraction taken from the size left so far. With dst
    // 0 to 100, tex 0 to 1 and clip 25 to 75, the right cut is 25/100 and gives tex 0.75; the left
    // cut is then 25/75 of 0.75, giving 0.25.
    if (clipRect.LowerRightCorner.X < dst.LowerRightCorner.X) {
        const f32 h = (f32)(dst.LowerRightCorner.X - clipRect.LowerRightCorner.X) / (f32)dst.getWidth();
        tex.LowerRightCorner.X += h * (tex.UpperLeftCorner.X - tex.LowerRightCorner.X);
        blend(UPPER_RIGHT, UPPER_LEFT, UPPER_RIGHT, h);
        blend(LOWER_RIGHT, LOWER_LEFT, LOWER_RIGHT, h);
        // Changed after h is computed, since the fraction needs the uncut width.
        dst.LowerRightCorner.X = clipRect.LowerRightCorner.X;
    }
    if (clipRect.LowerRightCorner.Y < dst.LowerRightCorner.Y) {
        const f32 h = (f32)(dst.LowerRightCorner.Y - clipRect.LowerRightCorner.Y) / (f32)dst.getHeight();
        tex.LowerRightCorner.Y += h * (tex.UpperLeftCorner.Y - tex.LowerRightCorner.Y);
        blend(LOWER_LEFT, UPPER_LEFT, LOWER_LEFT, h);
        blend(LOWER_RIGHT, UPPER_RIGHT, LOWER_RIGHT, h);
        dst.LowerRightCorner.Y = clipRect.LowerRightCorner.Y;
    }
    if (dst.UpperLeftCorner.X < clipRect.UpperLeftCorner.X) {
        const f32 h = (f32)(clipRect.UpperLeftCorner.X - dst.UpperLeftCorner.X) / (f32)dst.getWidth();
        tex.UpperLeftCorner.X += h * (tex.LowerRightCorner.X - tex.UpperLeftCorner.X);
        blend(UPPER_LEFT, UPPER_RIGHT, UPPER_LEFT, h);
        blend(LOWER_LEFT, LOWER_RIGHT, LOWER_LEFT, h);
        dst.UpperLeftCorner.X = clipRect.UpperLeftCorner.X;
    }
    if (dst.UpperLeftCorner.Y < clipRect.UpperLeftCorner.Y) {
        const f32 h = (f32)(clipRect.UpperLeftCorner.Y - dst.UpperLeftCorner.Y) / (f32)dst.getHeight();
        tex.UpperLeftCorner.Y += h * (tex.LowerRightCorner.Y - tex.UpperLeftCorner.Y);
        blend(UPPER_LEFT, LOWER_LEFT, UPPER_LEFT, h);
        blend(UPPER_RIGHT, LOWER_RIGHT, UPPER_RIGHT, h);
        dst.UpperLeftCorner.Y = clipRect.UpperLeftCorner.Y;
    }
    return true;
}

// Runs the checks from type to block size and returns null with a logged error at the first
// failure. Only a description that passes them all reaches createTextureImpl, which receives the
// name as given, null included.
boost::intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* name, const STextureDesc& desc) {
    const char* shownName = name ? name : "";
    const u32 depth = desc.type == ETT_3D ? desc.depth : 1;
    // The range test comes first, so no feature number is formed from a bad type. The sum relies
    // on the texture features following EVDF_TEXTURE_2D in the order of the types.
    if ((u32)desc.type >= ETT_COUNT || !queryFeature((E_VIDEO_DRIVER_FEATURE)(EVDF_TEXTURE_2D + desc.type))) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: %s type not supported", shownName,
                          textureTypeName(desc.type));
        return boost::intrusive_ptr<ITexture>();
    }
    // Depth must be nonzero for flat textures as well, although the power-of-two check treats
    // their depth as 1.
    if (desc.width == 0 || desc.height == 0 || desc.depth == 0) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: null dimension not supported (provided: %dx%dx%u)",
                          shownName, (s32)desc.width, (s32)desc.height, desc.depth);
        return boost::intrusive_ptr<ITexture>();
    }
    if (!queryFeature(EVDF_TEXTURE_NSQUARE) &&
        (desc.width != desc.height || (desc.type == ETT_3D && desc.depth != desc.width))) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: non square dimension not supported (provided: %dx%dx%u)",
                          shownName, (s32)desc.width, (s32)desc.height, desc.depth);
        return boost::intrusive_ptr<ITexture>();
    }
    if (desc.type != ETT_RECTANGLE && !queryFeature(EVDF_TEXTURE_NPOT) &&
        (!isPowerOfTwo(desc.width) || !isPowerOfTwo(desc.height) || !isPowerOfTwo(depth))) {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: non power-of-two dimension not supported (provided: %dx%dx%u)",
                          shownName, (s32)desc.width, (s32)desc.height, desc.depth);
        return boost::intrusive_ptr<ITexture>();
    }
    const SPixelFormatDesc& format = pixel_format::getDesc(desc.pixelFormat);
    // A block size of 0 counts as 1, which keeps the remainders below from dividing by zero. With
    // blocks 4 wide, a width of 10 leaves 2 and is refused.
    const u32 bw = format.blockWidth ? format.blockWidth : 1;
    const u32 bh = format.blockHeight ? format.blockHeight : 1;
    const u32 bd = format.blockDepth ? format.blockDepth : 1;
    if (desc.width % bw != 0 || desc.height % bh != 0 || desc.depth % bd != 0) {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: texture size is not a multiple of its pixel format's (%s) block "
                          "size (%ux%ux%u)",
                          shownName, pixel_format::getName(desc.pixelFormat), bw, bh, bd);
        return boost::intrusive_ptr<ITexture>();
    }
    return createTextureImpl(name, desc);
}

// Records the texture's index in the list, which lets detachTexture find it without a search.
void IVideoDriver::attachTexture(ITexture* texture) {
    texture->m_driverSlot = (u32)m_textures.size();
    m_textures.push_back(texture);
}

// Fills the gap with the last entry, so the cost is constant but the order is not kept: removing A
// from A, B, C leaves C, B. The texture must be attached, as its slot is used unchecked. Removing
// the last entry just assigns it to itself.
void IVideoDriver::detachTexture(ITexture* texture) {
    ITexture* last = m_textures.back();
    m_textures[texture->m_driverSlot] = last;
    last->m_driverSlot = texture->m_driverSlot;
    m_textures.pop_back();
}

// Empties the list from the back and cuts each texture's link to the driver.
void IVideoDriver::detachTextures() {
    while (!m_textures.empty()) {
        ITexture* texture = m_textures.back();
        // The unbind reaches the driver through the texture: it goes first.
        if (texture->isBound())
            texture->unbindImpl();
        m_textures.pop_back();
        texture->m_driver = 0;
    }
}

} // namespace video
} // namespace quarn
