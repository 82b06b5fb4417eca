// The terrain keeps its grid heights in grid units and writes the drawn,
// already transformed vertices into one interleaved client-memory buffer; a
// single index buffer, sized for every patch at full detail, is rewritten each
// frame from the patches' levels. The node keeps the name of the height-map
// file it last loaded and its file system, so that clones and attribute
// reads can reopen the map; a grid made from an image alone has no name.
#include "quarn/scene/CTerrainSceneNode.h"

#include "meshNodeDrawing.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/texture/CTextureManager.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarn {
namespace scene {

namespace {

// Far outside any usual camera position and outside the 0 to 360 degrees of an angle, so that the
// first level pass sees a moved camera.
const f32 FarAway = -99999.9f;
const f64 ToDegrees = 57.29577951308232;
// getBoundingBox() returns a reference, so the answer for a patch outside the grid has to outlive
// the call.
const core::aabbox3df EmptyBox(0, 0, 0, 0, 0, 0);
// The bits of the attributes up to EVA_TEXCOORD15, less the position, which every terrain has.
const u32 TexCoordBits = ((1u << (video::EVA_TEXCOORD15 + 1)) - 1) & ~(1u << video::EVA_POSITION);
const video::SColor OpaqueWhite(255, 255, 255, 255);
// What a clone is built with, whatever the node it copies.
const s32 CloneMaxLOD = 4;

// The number of levels a patch size allows. A patch of 17 vertices has 16 cells and a cap of 4, so
// its coarsest level is 3, with a step of 8 and two quads along each side. Each of the listed
// sizes keeps at least those two quads, and its step divides the cells evenly.
s32 lodCapOf(s32 patchSize) {
    switch (patchSize) {
    case ETPS_9: return 3;
    case ETPS_17: return 4;
    case ETPS_33: return 5;
    case ETPS_65: return 6;
    case ETPS_129: return 7;
    default: return 0x7FFFFFFF;
    }
}

core::vector3df unitOrZero(const core::vector3df& v) {
    const f32 length = v.getLength();
    // Vertices that fall together give a zero vector, and dividing by its length would spread NaN
    // into the sum of normals.
    return length == 0 ? v : v / length;
}

// The unit normal of a triangle, turned to point up (a zero one stays zero).
core::vector3df upNormal(const core::vector3df& a, const core::vector3df& b, const core::vector3df& c) {
    core::vector3df n = unitOrZero((b - a).crossProduct(c - a));
    // Because of this turn, calculateNormals() need not list the corners of its triangles in one
    // winding order.
    return n.Y < 0 ? -n : n;
}

// Adds or takes off a single turn, which is enough for what the level pass hands in: a yaw from
// -180 to 180 and a pitch from -90 to 90. A yaw of -90 becomes 270.
f64 wrapDegrees(f64 degrees) {
    if (degrees < 0)
        degrees += 360;
    if (degrees >= 360)
        degrees -= 360;
    return degrees;
}

// The result is -1 for an attribute the streams do not carry, because 0 is a valid offset.
s32 attributeOffset(const video::CVertexStreams& streams, u32 attribute) {
    const video::SVertexStream* stream = streams.getStream(attribute);
    return stream != streams.end() && stream->getBuffer() ? static_cast<s32>(stream->getOffset()) : -1;
}

} // namespace

// Until a map is loaded the grid size is 0, and the methods that touch the vertices test for that.
// The position bit is forced into the mask because applyTransformation() writes positions without
// asking whether the stream exists. A patch has one cell fewer than vertices along a side, since
// neighbouring patches share their border vertices.
CTerrainSceneNode::CTerrainSceneNode(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, s32 id,
                                     u32 vertexAttributeMask, s32 maxLOD, E_TERRAIN_PATCH_SIZE patchSize,
                                     const core::vector3df& position, const core::quaternion& rotation,
                                     const core::vector3df& scale)
    : ISceneNode(id, position, rotation, scale), m_gridSize(0), m_position(position), m_rotation(rotation),
      m_scale(scale), m_patchSize(patchSize), m_patchCells(patchSize - 1), m_patchCount(0), m_maxLOD(maxLOD),
      m_box(99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f),
      m_attributeMask(vertexAttributeMask | (1u << video::EVA_POSITION)), m_fileSystem(fileSystem),
      m_textureScale1(1), m_textureScale2(1), m_mesh(new CMesh()),
      m_renderBuffer(new CMeshBuffer(video::CVertexStreams::allocate(m_attributeMask),
                                     video::CPrimitiveStream(0, 0, 0, 0, 0, video::EIT_16BIT, video::EPT_TRIANGLES))),
      m_indicesToRender(0), m_thresholdsOverridden(false), m_defaultPivot(true), m_forceRecalculation(false),
      m_lastCameraPosition(FarAway, FarAway, FarAway), m_lastCameraRotation(FarAway, FarAway, FarAway),
      m_lastFieldOfView(0), m_cameraMovementDelta(10), m_cameraRotationDelta(1), m_cameraFOVDelta(0.1f) {
    m_mesh->addMeshBuffer(m_renderBuffer, 0, 0);
    // Patches are culled one by one in the level pass.
    setAutomaticCulling(ECT_NONE);
}

CTerrainSceneNode::~CTerrainSceneNode() {}

// Works in a fixed order: heights, smoothing, normals, vertex buffer, index buffer, patches,
// transformation. The checks come before the first member is changed, so a refused image leaves
// the previous terrain as it was. The image's width becomes the side of the square grid.
bool CTerrainSceneNode::loadHeightMap(const video::CImage* image, video::SColor vertexColor, s32 smoothing) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getCurrentDriver() : 0;
    if (!image || !driver) {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    const s32 size = image->getDimension().Width;
    if (size < 2 || size > MaxGridSize) {
        os::Printer::logf(ELL_ERROR, "Heightmap %d pixels wide refused: the side must lie within 2 to %d", size,
                          MaxGridSize);
        return false;
    }
    if (m_patchCells < 1 || size - 1 < m_patchCells) {
        os::Printer::logf(ELL_ERROR, "Heightmap %d pixels wide refused: smaller than one patch of %d", size,
                          m_patchSize);
        return false;
    }
    const u32 timeStart = os::Timer::getRealTime();
    m_gridSize = size;
    // The lowered number of levels stays with the node, also for maps loaded later.
    if (m_maxLOD > lodCapOf(m_patchSize))
        m_maxLOD = lodCapOf(m_patchSize);

    const u64 vertexCount = static_cast<u64>(size) * size;
    m_heights.assign(static_cast<std::size_t>(vertexCount), 0);
    for (s32 x = 0; x < size; ++x)
        for (s32 z = 0; z < size; ++z) {
            // The columns are read from right to left, so grid row x = 0 is the rightmost column
            // of the image.
            const video::SColor pixel = image->getPixel(size - 1 - x, z);
            // The weights add up to 1, so heights run from 0 for black to 255 for white. A pixel
            // with red 100, green 200 and blue 50 gives 118 + 30 + 5.5 = 153.5.
            m_heights[static_cast<std::size_t>(x) * size + z] =
                0.59f * pixel.getGreen() + 0.3f * pixel.getRed() + 0.11f * pixel.getBlue();
        }
    // Smoothing has to come before the normals, or they would describe slopes that are no longer
    // there.
    smoothTerrain(smoothing);
    std::vector<core::vector3df> normals;
    calculateNormals(normals);

    // The vertex data: every attribute of the mask laid out in one buffer.
    const video::E_BUFFER_USAGE clientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);
    video::CVertexStreams& streams = *m_renderBuffer->getVertexStreams();
    boost::intrusive_ptr<video::IBuffer> vertices = driver->createBuffer(video::EBT_VERTEX, clientMemory, 0, 0, true);
    // The size of a vertex is known only after the streams are laid out, so the buffer starts
    // empty and gets its memory in the reset below.
    const u32 stride = streams.setupStreams(vertices, 0xFFFFFFFFu);
    const u64 vertexBytes = vertexCount * stride;
    vertices->reset(static_cast<u32>(vertexBytes), new (__FILE__, __LINE__, "quarn") u8[vertexBytes], true);
    streams.setVertexCount(static_cast<u32>(vertexCount));
    {
        // This map lives in a block of its own, closed before the texture coordinates and the
        // positions are written through maps of their own.
        video::SMapBufferWrite<u8> map(vertices, video::EBMA_WRITE);
        const s32 normalAt = attributeOffset(streams, video::EVA_NORMAL);
        const s32 colorAt = attributeOffset(streams, video::EVA_COLOR0);
        // The colour goes into memory byte by byte as red, green, blue, alpha, so the layout does
        // not depend on how SColor packs it.
        const u8 rgba[4] = {static_cast<u8>(vertexColor.getRed()), static_cast<u8>(vertexColor.getGreen()),
                            static_cast<u8>(vertexColor.getBlue()), static_cast<u8>(vertexColor.getAlpha())};
        for (std::size_t i = 0; i < vertexCount; ++i) {
            u8* vertex = map.get() + i * stride;
            if (normalAt >= 0)
                std::memcpy(vertex + normalAt, &normals[i].X, 12);
            if (colorAt >= 0)
                std::memcpy(vertex + colorAt, rgba, 4);
        }
    }
    // A new grid starts at scale 1, so that the stored scales say what is drawn.
    m_textureScale1 = m_textureScale2 = 1;
    writeTextureCoordinates(1, 1);

    // Room for every patch at full detail.
    const bool wide = vertexCount > 65534;
    // Six indices for each cell of each whole patch. A grid of 257 with patches of 17 has 16 by 16
    // patches of 16 by 16 cells, which makes 393216 indices. Its 66049 vertices are too many for
    // 16 bits, so they take 4 bytes each.
    const u64 indexCount = 6ull * m_patchCells * m_patchCells * ((size - 1) / m_patchCells) * ((size - 1) / m_patchCells);
    const u64 indexBytes = indexCount * (wide ? 4 : 2);
    boost::intrusive_ptr<video::IBuffer> indices = driver->createBuffer(
        video::EBT_INDEX, clientMemory, static_cast<u32>(indexBytes),
        new (__FILE__, __LINE__, "quarn") u8[indexBytes], true);
    video::CPrimitiveStream& primitives = m_renderBuffer->getPrimitiveStream();
    primitives.setIndexBuffer(indices);
    primitives.setIndexType(wide ? video::EIT_32BIT : video::EIT_16BIT);
    primitives.setPrimitiveType(video::EPT_TRIANGLES);
    primitives.setVertexStart(0);
    primitives.setVertexEnd(static_cast<u32>(vertexCount));
    // Nothing is drawable until the first preRenderIndicesCalculations() has written indices and
    // set their number.
    primitives.setIndexCount(0);
    m_indicesToRender = 0;

    // The patches have to exist before the transformation, which ends by filling in their boxes
    // and neighbours.
    createPatches();
    applyTransformation();
    if (m_defaultPivot) {
        m_pivot = m_centre;
        // The first pass turned the terrain about the pivot held before this load. Its centre is
        // known only from that pass, so a default pivot takes a second one.
        applyTransformation();
    }
    // The new index buffer holds nothing yet, so the next level pass must run even if the camera
    // has not moved.
    m_forceRecalculation = true;
    os::Printer::logf(ELL_INFORMATION, "Generated terrain data (%dx%d) in %.4f seconds", size, size,
                      (os::Timer::getRealTime() - timeStart) / 1000.0f);
    return true;
}

bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor vertexColor, s32 smoothing) {
    if (!file)
        return false;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getCurrentDriver() : 0;
    video::CTextureManager* textures = driver ? driver->getTextureManager() : 0;
    const boost::intrusive_ptr<video::CImage> image =
        textures ? textures->createImageFromFile(file) : boost::intrusive_ptr<video::CImage>();
    // A missing driver, texture manager or unreadable file ends up here as a null image, which the
    // other overload logs and refuses.
    if (!loadHeightMap(image.get(), vertexColor, smoothing))
        return false;
    // The name is taken over only after success, so it keeps naming the map that is actually in
    // the grid.
    m_heightMapFileName = file->getFileName();
    return true;
}

bool CTerrainSceneNode::loadHeightMapRAW(io::IReadFile*, s32, video::SColor, s32) {
    os::Printer::log("Raw heightmaps are not supported.", ELL_WARNING);
    return false;
}

// Writes u = 1 - tx and v = tz in vertex order, x outside and z inside. On a grid of 5 with scale
// 2 the step is 0.5: u runs 1, 0.5, 0, -0.5, -1 and v runs 0 to 2. At scale 1 the falling u
// mirrors the texture along x, as the height map is mirrored. A second scale of 0 means the same
// as the first.
void CTerrainSceneNode::writeTextureCoordinates(f32 scale1, f32 scale2) {
    if (m_gridSize < 2)
        return;
    const video::CVertexStreams& streams = *m_renderBuffer->getVertexStreams();
    const u32 sets[2] = {video::EVA_TEXCOORD0, video::EVA_TEXCOORD1};
    const f32 scales[2] = {scale1, scale2 == 0 ? scale1 : scale2};
    for (s32 set = 0; set < 2; ++set) {
        const video::SVertexStream* stream = streams.getStream(sets[set]);
        // A terrain may carry one set, both or neither; an absent one is passed over.
        if (stream == streams.end() || !stream->getBuffer())
            continue;
        video::SMapBufferWrite<u8> map(stream->getBuffer(), video::EBMA_WRITE);
        u8* vertex = map.get() + stream->getOffset();
        // Running sums, as the coordinates have always been made.
        const f32 step = scales[set] / (m_gridSize - 1);
        f32 tx = 0;
        for (s32 x = 0; x < m_gridSize; ++x, tx += step) {
            f32 tz = 0;
            for (s32 z = 0; z < m_gridSize; ++z, tz += step, vertex += stream->getStride()) {
                const f32 uv[2] = {1 - tx, tz};
                std::memcpy(vertex, uv, 8);
            }
        }
    }
}

void CTerrainSceneNode::scaleTexture(f32 scale1, f32 scale2) {
    // Without any such attribute the stored scales stay as they are, so they do not claim
    // something that is not drawn.
    if (!(m_renderBuffer->getVertexStreams()->getAttributeMask() & TexCoordBits))
        return;
    m_textureScale1 = scale1;
    m_textureScale2 = scale2;
    writeTextureCoordinates(scale1, scale2);
}

// Replaces each inner height by the mean of its four neighbours, leaving its own value out; the
// border keeps its heights. The work is done in place: the neighbours at x - 1 and z - 1 already
// hold this pass's values, so changing the loop order changes the terrain.
void CTerrainSceneNode::smoothTerrain(s32 passes) {
    const s32 n = m_gridSize;
    if (passes <= 0 || n <= 2)
        return;
    for (s32 pass = 0; pass < passes; ++pass)
        for (s32 x = 1; x < n - 1; ++x)
            for (s32 z = 1; z < n - 1; ++z) {
                const std::size_t i = static_cast<std::size_t>(x) * n + z;
                m_heights[i] = (m_heights[i - 1] + m_heights[i + 1] + m_heights[i - n] + m_heights[i + n]) * 0.25f;
            }
}

// Heights are stored with x as the row, at x * size + z, the same order as the vertices. There is
// no range check: both coordinates must lie within 0 and size - 1.
core::vector3df CTerrainSceneNode::gridPoint(s32 x, s32 z) const {
    return core::vector3df(static_cast<f32>(x), m_heights[static_cast<std::size_t>(x) * m_gridSize + z],
                           static_cast<f32>(z));
}

// Adds up the unit normals of two triangles from each of the up to four cells around a vertex and
// brings the sum back to length 1. An inner vertex gets eight, a corner of the grid two. Each
// triangle counts the same, whatever its area.
void CTerrainSceneNode::calculateNormals(std::vector<core::vector3df>& normals) const {
    const s32 n = m_gridSize;
    normals.assign(static_cast<std::size_t>(n) * n, core::vector3df(0, 1, 0));
    for (s32 x = 0; x < n; ++x)
        for (s32 z = 0; z < n; ++z) {
            core::vector3df sum(0, 0, 0);
            auto add = [&](s32 ax, s32 az, s32 bx, s32 bz, s32 cx, s32 cz) {
                sum += upNormal(gridPoint(ax, az), gridPoint(bx, bz), gridPoint(cx, cz));
            };
            if (x > 0 && z > 0) {
                add(x - 1, z - 1, x - 1, z, x, z);
                add(x - 1, z - 1, x, z - 1, x, z);
            }
            if (x > 0 && z < n - 1) {
                add(x - 1, z, x - 1, z + 1, x, z + 1);
                add(x - 1, z, x, z + 1, x, z);
            }
            if (x < n - 1 && z < n - 1) {
                add(x, z, x, z + 1, x + 1, z + 1);
                add(x, z + 1, x + 1, z + 1, x + 1, z);
            }
            if (x < n - 1 && z > 0) {
                add(x, z - 1, x, z, x + 1, z);
                add(x, z - 1, x + 1, z - 1, x + 1, z);
            }
            normals[static_cast<std::size_t>(x) * n + z] = unitOrZero(sum);
        }
}

void CTerrainSceneNode::createPatches() {
    // Only whole patches count: with patches of 17, a grid of 257 gives 16 a side, while one of
    // 256 gives 15 and leaves its last 15 rows and columns of cells undrawn.
    m_patchCount = (m_gridSize - 1) / m_patchCells;
    m_patches.assign(static_cast<std::size_t>(m_patchCount) * m_patchCount, SPatch());
    for (SPatch& patch : m_patches) {
        patch.box = core::aabbox3df(-1, -1, -1, 1, 1, 1);
        patch.centre = core::vector3df(0, 0, 0);
    }
}

// Writes every drawn position anew as rotation * (grid point * scale + position - pivot) + pivot.
// It has to run after each change of these values, because render() draws with an identity world
// matrix. The thresholds depend on the scale and the patch boxes on the positions just written, so
// both are renewed at the end.
void CTerrainSceneNode::applyTransformation() {
    if (!m_gridSize)
        return;
    video::CVertexStreams& streams = *m_renderBuffer->getVertexStreams();
    const video::SVertexStream* position = streams.getStream(video::EVA_POSITION);
    const core::matrix4 rotation = m_rotation.getMatrix();
    const u32 stride = position->getStride();
    {
        // The block closes this map before calculatePatchData() maps the same buffer to read the
        // positions back.
        video::SMapBufferWrite<u8> map(position->getBuffer(), video::EBMA_WRITE);
        u8* out = map.get() + position->getOffset();
        for (s32 x = 0; x < m_gridSize; ++x)
            for (s32 z = 0; z < m_gridSize; ++z, out += stride) {
                core::vector3df p = gridPoint(x, z) * m_scale + m_position - m_pivot;
                rotation.rotateVect(p);
                p += m_pivot;
                std::memcpy(out, &p.X, 12);
            }
    }
    calculateDistanceThresholds();
    calculatePatchData();
}

// Derives each patch's box, centre and neighbours from the transformed vertices, so the boxes are
// in world space and compare directly with the camera's. Positions must have been written first.
void CTerrainSceneNode::calculatePatchData() {
    video::CVertexStreams& streams = *m_renderBuffer->getVertexStreams();
    const video::SVertexStream* position = streams.getStream(video::EVA_POSITION);
    const u32 stride = position->getStride();
    video::SMapBufferWrite<u8> map(position->getBuffer(), video::EBMA_READ_WRITE);
    const u8* positions = map.get() + position->getOffset();
    m_box = core::aabbox3df(999999.9f, 999999.9f, 999999.9f, -999999.9f, -999999.9f, -999999.9f);
    for (s32 r = 0; r < m_patchCount; ++r)
        for (s32 c = 0; c < m_patchCount; ++c) {
            SPatch& patch = m_patches[static_cast<std::size_t>(r) * m_patchCount + c];
            // Starts inside out, with the minimum above the maximum, so that the first point sets
            // both edges.
            patch.box = core::aabbox3df(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f);
            // The upper bounds are included: a border vertex belongs to the patches on both sides,
            // and their boxes meet without a gap.
            for (s32 x = r * m_patchCells; x <= (r + 1) * m_patchCells; ++x)
                for (s32 z = c * m_patchCells; z <= (c + 1) * m_patchCells; ++z) {
                    core::vector3df p;
                    std::memcpy(&p.X, positions + (static_cast<std::size_t>(x) * m_gridSize + z) * stride, 12);
                    patch.box.addInternalPoint(p);
                }
            m_box.addInternalBox(patch.box);
            patch.centre = patch.box.getCenter();
            const s32 self = r * m_patchCount + c;
            // The value -1 marks the edge of the terrain. With 16 patches a side, the patch in row
            // 2, column 3 is number 35 and its neighbours are 19, 51, 36 and 34.
            patch.neighbours[PreviousRow] = r >= 1 ? self - m_patchCount : -1;
            patch.neighbours[NextRow] = r < m_patchCount - 1 ? self + m_patchCount : -1;
            patch.neighbours[NextColumn] = c < m_patchCount - 1 ? self + 1 : -1;
            patch.neighbours[PreviousColumn] = c >= 1 ? self - 1 : -1;
        }
    m_centre = m_box.getCenter();
    // The new centre serves as pivot from the next transformation on; the one just done used the
    // old pivot.
    if (m_defaultPivot)
        m_pivot = m_centre;
}

// Thresholds are squared distances, which spares the level pass a square root for each patch. With
// patches of 17, scale 1 and four levels the factors are 1, 2, 4 and 5, giving 289, 1156, 4624 and
// 7225, that is 17, 34, 68 and 85 units.
void CTerrainSceneNode::calculateDistanceThresholds() {
    if (m_thresholdsOverridden)
        return;
    m_thresholds.clear();
    const f64 size = static_cast<f32>(m_patchSize * m_patchSize) * m_scale.X * m_scale.Z;
    for (s32 i = 0; i < m_maxLOD; ++i) {
        const s32 k = i + 1 + i / 2;
        m_thresholds.push_back(size * k * k);
    }
}

// Takes the distance in world units and stores its square, as the level pass compares it. From
// then on the thresholds no longer follow the scale.
bool CTerrainSceneNode::overrideLODDistance(s32 level, f64 distance) {
    m_thresholdsOverridden = true;
    if (level < 0 || level >= m_maxLOD)
        return false;
    if (m_thresholds.size() < static_cast<std::size_t>(m_maxLOD))
        m_thresholds.resize(m_maxLOD, 0);
    m_thresholds[level] = distance * distance;
    return true;
}

// Like the other two setters below, this rewrites the whole vertex buffer, so its cost grows with
// the grid. The recalculation is forced because the patches have moved even when the camera stands
// still.
void CTerrainSceneNode::setPosition(const core::vector3df& position) {
    m_position = position;
    applyTransformation();
    m_forceRecalculation = true;
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation) {
    m_rotation = rotation;
    applyTransformation();
    m_forceRecalculation = true;
}

void CTerrainSceneNode::setScale(const core::vector3df& scale) {
    m_scale = scale;
    applyTransformation();
    m_forceRecalculation = true;
}

// Moves no vertex by itself: the pivot is used at the next transformation. Clearing the flag keeps
// calculatePatchData() from putting the centre back in its place.
void CTerrainSceneNode::setRotationPivot(const core::vector3df& pivot) {
    m_pivot = pivot;
    m_defaultPivot = false;
}

f32 CTerrainSceneNode::getHeight(f32 x, f32 z) const {
    if (!m_gridSize)
        return 0;
    // Back into the terrain's unrotated frame: the inverse of the rotation
    // applyTransformation uses.
    core::vector3df p(x, 0, z);
    m_rotation.getMatrix().inverseRotateVect(p);
    const f32 gx = (p.X - m_position.X) / m_scale.X;
    const f32 gz = (p.Z - m_position.Z) / m_scale.Z;
    // Written as a negation so that a NaN counts as outside too. The last row and column are left
    // out because the corners at X + 1 and Z + 1 are read below.
    if (!(gx >= 0 && gz >= 0) || gx >= m_gridSize - 1 || gz >= m_gridSize - 1)
        return Outside;
    const s32 X = static_cast<s32>(std::floor(gx));
    const s32 Z = static_cast<s32>(std::floor(gz));
    const f32 a = gridPoint(X, Z).Y, b = gridPoint(X + 1, Z).Y, c = gridPoint(X, Z + 1).Y, d = gridPoint(X + 1, Z + 1).Y;
    const f32 dx = gx - X, dz = gz - Z;
    // The cell is split along the diagonal from a to d, as the drawn quads are at full detail.
    // With a = 0, b = 4, c = 2, d = 8, the point dx = 0.5, dz = 0.25 gives 1 + 2 = 3. On the
    // diagonal both formulas agree.
    const f32 h = dx > dz ? a + (d - b) * dz + (b - a) * dx : a + (d - c) * dx + (c - a) * dz;
    return m_position.Y + h * m_scale.Y;
}

const core::aabbox3df& CTerrainSceneNode::getBoundingBox(s32 row, s32 column) const {
    if (row < 0 || column < 0 || row >= m_patchCount || column >= m_patchCount)
        return EmptyBox;
    return m_patches[static_cast<std::size_t>(row) * m_patchCount + column].box;
}

// A level draws a patch with a step of 2^level vertices, and the snapping
// to a neighbour rounds by it: only -1 (not drawn) up to the node's coarsest
// level can be drawn, and level 0 always can.
bool CTerrainSceneNode::isDrawableLevel(s32 level) const {
    if (level >= -1 && level < std::max(m_maxLOD, 1))
        return true;
    os::Printer::logf(ELL_WARNING, "Terrain level %d refused: patches draw at levels -1 to %d", level,
                      std::max(m_maxLOD, 1) - 1);
    return false;
}

// The level holds until a level pass that is not skipped chooses again, and it reaches the index
// buffer with the next preRenderIndicesCalculations().
bool CTerrainSceneNode::setLODOfPatch(s32 row, s32 column, s32 level) {
    if (row < 0 || column < 0 || row >= m_patchCount || column >= m_patchCount) {
        os::Printer::logf(ELL_WARNING, "Terrain patch (%d, %d) outside %dx%d patches", row, column, m_patchCount,
                          m_patchCount);
        return false;
    }
    if (!isDrawableLevel(level))
        return false;
    m_patches[static_cast<std::size_t>(row) * m_patchCount + column].lod = level;
    return true;
}

bool CTerrainSceneNode::setCurrentLODOfPatches(s32 level) {
    if (!isDrawableLevel(level))
        return false;
    for (SPatch& patch : m_patches)
        patch.lod = level;
    return true;
}

bool CTerrainSceneNode::setCurrentLODOfPatches(const std::vector<s32>& levels) {
    if (levels.size() != m_patches.size()) {
        os::Printer::logf(ELL_WARNING, "Terrain levels for %u patches given %u", static_cast<u32>(m_patches.size()),
                          static_cast<u32>(levels.size()));
        return false;
    }
    // All levels are checked before the first is written, so one bad entry leaves every patch
    // unchanged.
    for (s32 level : levels)
        if (!isDrawableLevel(level))
            return false;
    for (std::size_t i = 0; i < levels.size(); ++i)
        m_patches[i].lod = levels[i];
    return true;
}

// Lists the levels row by row, the order in which setCurrentLODOfPatches() takes them back.
s32 CTerrainSceneNode::getCurrentLODOfPatches(std::vector<s32>& levels) const {
    levels.clear();
    for (const SPatch& patch : m_patches)
        levels.push_back(patch.lod);
    return static_cast<s32>(levels.size());
}

// Gives each patch a level from its distance to the camera, or -1 when its box misses the box
// round the view frustum. The pass is skipped while position, angles and field of view all stay
// within their deltas of the last pass that ran.
void CTerrainSceneNode::preRenderLODCalculations(const core::vector3df& cameraPosition,
                                                 const core::vector3df& cameraTarget, f32 fieldOfView,
                                                 const core::aabbox3df& frustumBox) {
    const core::vector3df d = cameraTarget - cameraPosition;
    const f32 yaw = static_cast<f32>(wrapDegrees(std::atan2(d.X, d.Z) * ToDegrees));
    // A level look gives 0, straight down 90, and straight up -90, which wraps to 270.
    const f32 pitch = static_cast<f32>(wrapDegrees(std::atan2(std::sqrt(d.Z * d.Z + d.X * d.X), d.Y) * ToDegrees - 90));
    if (!m_forceRecalculation && std::fabs(pitch - m_lastCameraRotation.X) < m_cameraRotationDelta &&
        std::fabs(yaw - m_lastCameraRotation.Y) < m_cameraRotationDelta &&
        std::fabs(cameraPosition.X - m_lastCameraPosition.X) < m_cameraMovementDelta &&
        std::fabs(cameraPosition.Y - m_lastCameraPosition.Y) < m_cameraMovementDelta &&
        std::fabs(cameraPosition.Z - m_lastCameraPosition.Z) < m_cameraMovementDelta &&
        std::fabs(fieldOfView - m_lastFieldOfView) < m_cameraFOVDelta)
        return;
    // These are stored only when the pass runs, so many small movements add up until they exceed a
    // delta.
    m_lastCameraRotation = core::vector3df(pitch, yaw, 0);
    m_lastFieldOfView = fieldOfView;
    m_lastCameraPosition = cameraPosition;
    for (SPatch& patch : m_patches) {
        const core::aabbox3df& box = patch.box;
        // Box against box is a coarse test: a patch beside the frustum but inside its box is still
        // drawn.
        const bool outside = frustumBox.MinEdge.X > box.MaxEdge.X || frustumBox.MinEdge.Y > box.MaxEdge.Y ||
                             frustumBox.MinEdge.Z > box.MaxEdge.Z || frustumBox.MaxEdge.X < box.MinEdge.X ||
                             frustumBox.MaxEdge.Y < box.MinEdge.Y || frustumBox.MaxEdge.Z < box.MinEdge.Z;
        if (outside) {
            patch.lod = -1;
            continue;
        }
        if (m_maxLOD <= 0)
            continue;
        const core::vector3df delta = cameraPosition - patch.centre;
        const f32 distance = delta.Y * delta.Y + delta.X * delta.X + delta.Z * delta.Z;
        patch.lod = 0;
        // Searches from the coarsest level down and takes the first threshold reached. With the
        // thresholds 289, 1156, 4624 and 7225, a patch 50 units away has 2500 and gets level 1,
        // one 70 units away has 4900 and gets level 2. Nearer than every threshold, it keeps level
        // 0.
        for (s32 k = m_maxLOD - 1; k >= 0; --k)
            if (k < static_cast<s32>(m_thresholds.size()) && distance >= m_thresholds[k]) {
                patch.lod = k;
                break;
            }
    }
    m_forceRecalculation = false;
}

// Turns a place inside a patch into a vertex number; u counts along the column direction and v
// along the rows.
u32 CTerrainSceneNode::getIndex(s32 column, s32 row, s32 patch, s32 u, s32 v) const {
    const SPatch& self = m_patches[patch];
    // Snap a border vertex to a coarser neighbour's grid so no crack opens.
    auto coarser = [&](s32 side) -> const SPatch* {
        const s32 n = self.neighbours[side];
        // Just the finer side gives way, so the two patches do not both move the shared border. A
        // neighbour that is not drawn has level -1 and never counts as coarser.
        return n >= 0 && m_patches[n].lod > self.lod ? &m_patches[n] : 0;
    };
    // Beside a neighbour of level 2, whose step is 4, a border vertex at 6 moves to 4. Corners
    // stay put, since 0 and the patch's cell count are multiples of each allowed step.
    auto roundDown = [](s32 value, s32 level) { return value - value % (1 << level); };
    if (v == 0) {
        if (const SPatch* n = coarser(PreviousRow))
            u = roundDown(u, n->lod);
    } else if (v == m_patchCells) {
        if (const SPatch* n = coarser(NextRow))
            u = roundDown(u, n->lod);
    }
    if (u == 0) {
        if (const SPatch* n = coarser(PreviousColumn))
            v = roundDown(v, n->lod);
    } else if (u == m_patchCells) {
        if (const SPatch* n = coarser(NextColumn))
            v = roundDown(v, n->lod);
    }
    if (u >= m_patchSize)
        u = m_patchCells;
    if (v >= m_patchSize)
        v = m_patchCells;
    // On a grid of 257 with 16 cells a patch, column 1, row 2, u = 3, v = 5 gives (5 + 32) * 257 +
    // 16 + 3 = 9528.
    return static_cast<u32>((v + row * m_patchCells) * m_gridSize + column * m_patchCells + u);
}

// Writes two triangles for each step by step square and returns the number of indices. With 16
// cells, level 2 has a step of 4 and gives 4 * 4 * 6 = 96. T has to match the index type of the
// buffer, and level must not be negative, because it is used as a shift.
template <class T> s32 CTerrainSceneNode::writePatchIndices(T* out, s32 row, s32 column, s32 level) const {
    const s32 patch = row * m_patchCount + column;
    const s32 step = 1 << level;
    const u32 base = static_cast<u32>(row * m_patchCells * m_gridSize + column * m_patchCells);
    // Only border vertices can snap; the inner ones are found directly.
    auto vertex = [&](s32 u, s32 v) -> T {
        if (u > 0 && v > 0 && u < m_patchCells && v < m_patchCells)
            return static_cast<T>(base + static_cast<u32>(v * m_gridSize + u));
        return static_cast<T>(getIndex(column, row, patch, u, v));
    };
    s32 written = 0;
    for (s32 v = 0; v < m_patchCells; v += step)
        for (s32 u = 0; u < m_patchCells; u += step) {
            const T i11 = vertex(u, v);
            const T i21 = vertex(u + step, v);
            const T i12 = vertex(u, v + step);
            const T i22 = vertex(u + step, v + step);
            // Both triangles share the diagonal from i11 to i22 and wind the same way round, so
            // they face the same side.
            const T quad[6] = {i12, i11, i22, i22, i11, i21};
            std::memcpy(out + written, quad, sizeof quad);
            written += 6;
        }
    return written;
}

// Packs the indices of all visible patches one after another from the start of the buffer. The
// levels have to be settled first, because a patch's border depends on its neighbours' levels as
// well as its own. The buffer has room for every patch at level 0, the level with the most
// indices.
void CTerrainSceneNode::preRenderIndicesCalculations() {
    video::CPrimitiveStream& primitives = m_renderBuffer->getPrimitiveStream();
    if (!primitives.getIndexBuffer())
        return;
    const video::E_INDEX_TYPE type = primitives.getIndexType();
    if (type != video::EIT_16BIT && type != video::EIT_32BIT)
        return;
    video::SMapBufferWrite<u8> map(primitives.getIndexBuffer(), video::EBMA_WRITE);
    m_indicesToRender = 0;
    for (s32 r = 0; r < m_patchCount; ++r)
        for (s32 c = 0; c < m_patchCount; ++c) {
            const s32 level = m_patches[static_cast<std::size_t>(r) * m_patchCount + c].lod;
            if (level < 0)
                continue;
            if (type == video::EIT_16BIT)
                m_indicesToRender += writePatchIndices(reinterpret_cast<u16*>(map.get()) + m_indicesToRender, r, c, level);
            else
                m_indicesToRender += writePatchIndices(reinterpret_cast<u32*>(map.get()) + m_indicesToRender, r, c, level);
        }
    // The draw call goes by this number, so indices left further back from an earlier frame are
    // not drawn.
    primitives.setIndexCount(static_cast<u32>(m_indicesToRender));
}

// Returns the number of indices, -1 for a patch or level out of range, or -2 when level is -1 and
// the patch is not being drawn; in both failing cases the vector is left alone. Level -1 asks for
// the patch as it currently stands, with its borders snapped to its neighbours.
s32 CTerrainSceneNode::getIndicesForPatch(std::vector<u32>& indices, s32 row, s32 column, s32 level) {
    if (row < 0 || column < 0 || row >= m_patchCount || column >= m_patchCount || level < -1 || level >= m_maxLOD)
        return -1;
    std::vector<s32> saved;
    if (level == -1) {
        level = m_patches[static_cast<std::size_t>(row) * m_patchCount + column].lod;
    } else {
        // Every patch at the same level: the indices come without snapping.
        getCurrentLODOfPatches(saved);
        setCurrentLODOfPatches(level);
    }
    s32 written = -2;
    if (level >= 0) {
        // The vector is larger than needed: for a patch of 17 it has 1734 entries, of which level
        // 0 fills 1536. The rest are zeros, so callers must go by the returned number.
        indices.assign(static_cast<std::size_t>(6) * m_patchSize * m_patchSize, 0);
        written = writePatchIndices(indices.data(), row, column, level);
    }
    // Puts back the levels that were overwritten for the query, so the next frame does not see it.
    if (!saved.empty())
        setCurrentLODOfPatches(saved);
    return written;
}

bool CTerrainSceneNode::onRegisterSceneNode() {
    CSceneManager* manager = getSceneManager();
    const ICameraSceneNode* camera = manager ? manager->getActiveCamera() : 0;
    if (!camera)
        return true;
    // The pointer is just a marker that is not null: render() draws nothing when it gets a null
    // one.
    manager->registerNodeForRendering(this, getMaterial(0), reinterpret_cast<void*>(1), ESNRP_AUTOMATIC, 0,
                                      0x7FFFFFFF);
    preRenderLODCalculations(camera->getAbsolutePosition(), camera->getTarget(), camera->getFOV(),
                             camera->getViewFrustum()->BoundingBox);
    // Runs even when the level pass was skipped, so levels set by hand are picked up here.
    preRenderIndicesCalculations();
    m_forceRecalculation = false;
    return true;
}

void CTerrainSceneNode::render(void* renderData) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getCurrentDriver() : 0;
    if (!driver || !manager->getActiveCamera() || !m_gridSize)
        return;
    // The render buffer's positions are already in world space.
    driver->setTransform(video::ETS_WORLD, core::matrix4());
    const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(0);
    if (!renderData || !material)
        return;
    detail::drawMeshBuffer(*driver, material, m_mesh->getMaterialVertexAttributeMap(0), m_renderBuffer.get());
}

boost::intrusive_ptr<video::CMaterial> CTerrainSceneNode::getMaterial(u32 index) const {
    return index < m_mesh->getMeshBufferCount() ? m_mesh->getMaterial(index) : boost::intrusive_ptr<video::CMaterial>();
}

E_SCENE_NODE_TYPE CTerrainSceneNode::getType() const { return ESNT_TERRAIN; }

// Heights are not saved, just the name of the map they came from and the two texture scales.
void CTerrainSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addString("Heightmap", m_heightMapFileName.c_str(), false);
    out->addFloat("TextureScale1", m_textureScale1, false);
    out->addFloat("TextureScale2", m_textureScale2, false);
}

void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in)
        return;
    const core::stringc name = in->getString("Heightmap");
    f32 scale1 = in->getFloat("TextureScale1");
    f32 scale2 = in->getFloat("TextureScale2");
    // A map that is already loaded under this name is not read again.
    if (!name.empty() && name != m_heightMapFileName) {
        io::IReadFile* file = m_fileSystem ? m_fileSystem->createAndOpenFile(name.c_str()) : 0;
        if (file) {
            loadHeightMap(file, OpaqueWhite, 0);
            // Gives back the reference that came with opening the file; loadHeightMap() keeps only
            // its name.
            file->drop();
        } else {
            os::Printer::log("could not open heightmap", name.c_str(), ELL_INFORMATION);
        }
    }
    // A scale of practically 0 would give every vertex the same texture coordinates, so it is read
    // as 1.
    if (core::iszero(scale1, 1e-6f))
        scale1 = 1;
    if (core::iszero(scale2, 1e-6f))
        scale2 = 1;
    // This has to follow the loading, which puts both scales back to 1; compared earlier, the
    // saved scales could be lost.
    if (!core::equals(scale1, m_textureScale1, 1e-6f) || !core::equals(scale2, m_textureScale2, 1e-6f))
        scaleTexture(scale1, scale2);
    ISceneNode::deserializeAttributes(in, options);
}

// Builds the copy by loading the height map file again, so heights are not copied from this node.
// A terrain without a file name gives a copy without a grid.
CTerrainSceneNode* CTerrainSceneNode::clone(ISceneNode* newParent) {
    ISceneNode* parent = newParent ? newParent : getParent();
    CTerrainSceneNode* copy = new CTerrainSceneNode(m_fileSystem, getID(), m_attributeMask, CloneMaxLOD, ETPS_17,
                                                    getPosition(), getRotation(), getScale());
    copy->cloneMembers(this);
    // The copy loads through this node's driver before it has a parent.
    copy->setSceneManager(getSceneManager());
    io::IReadFile* file = m_fileSystem && !m_heightMapFileName.empty()
                              ? m_fileSystem->createAndOpenFile(m_heightMapFileName.c_str())
                              : 0;
    if (file) {
        copy->loadHeightMap(file, OpaqueWhite, 0);
        file->drop();
    }
    // Loading has set the copy's scales to 1, so this node's are applied afterwards.
    copy->scaleTexture(m_textureScale1, m_textureScale2);
    // The materials are shared with this node, not duplicated.
    for (u32 i = 0; i < m_mesh->getMeshBufferCount() && i < copy->m_mesh->getMeshBufferCount(); ++i)
        copy->m_mesh->setMaterial(i, m_mesh->getMaterial(i), m_mesh->getMaterialVertexAttributeMap(i));
    if (parent) {
        parent->addChild(copy);
        // The parent now holds the copy, so the reference from its creation is given up. Without a
        // parent that reference passes to the caller, who has to drop it.
        copy->drop();
    }
    return copy;
}

} // namespace scene
} // namespace quarn
