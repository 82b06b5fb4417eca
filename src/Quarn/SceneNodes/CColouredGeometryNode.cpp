/*
 * Keeps coloured triangles in client memory, and draws them or collects them from there. A
 * subclass calls createResources first, gives the buffers room with allocateVertices and
 * allocateIndices, then fills them through the two writer classes, which map a buffer when
 * constructed and unmap it when destroyed. The capacities kept beside the buffers are what the
 * writers check each write against. Drawing and triangle collection read the same buffers and
 * index counts, so a rebuild shows in both.
 */
#include "Quarn/SceneNodes/CColouredGeometryNode.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

#include <cstring>

using namespace quarn;

namespace {

// The stride and the colour offset given to the streams hold only without padding: three floats of
// 4 bytes and four colour bytes make 16.
static_assert(sizeof(CColouredGeometryNode::SVertex) == CColouredGeometryNode::VERTEX_STRIDE,
              "one vertex as the streams describe it");

// Drawn from client memory: the geometry is rewritten in place on every
// change, and the driver reads it at each draw.
const video::E_BUFFER_USAGE kClientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);

// The shared instance of a built-in renderer, built on first use; null when
// the driver has no such effect.
boost::intrusive_ptr<video::CMaterial> sharedMaterial(video::IVideoDriver* driver, video::E_MATERIAL_TYPE type) {
    video::CMaterialRendererManager* renderers = driver ? driver->getMaterialRendererManager() : 0;
    if (!renderers)
        return boost::intrusive_ptr<video::CMaterial>();
    u16 id = renderers->getBuiltInId(type);
    if (id == video::CMaterialRendererManager::InvalidId)
        id = renderers->createMaterialRenderer(type);
    if (id == video::CMaterialRendererManager::InvalidId)
        return boost::intrusive_ptr<video::CMaterial>();
    return renderers->getMaterialInstance(id, true);
}

// The block is never freed here: the callers hand it to a buffer together with a true flag that
// makes the buffer its owner.
u8* zeroedBlock(u32 bytes) {
    u8* data = new u8[bytes];
    std::memset(data, 0, bytes);
    return data;
}

} // namespace

// Counts and capacities start at 0 and the buffers null, so drawList and the writers do nothing
// until createResources has run.
CColouredGeometryNode::CColouredGeometryNode(int id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_indexCount{0, 0}, m_vertexCapacity(0), m_indexCapacity{0, 0} {}

CColouredGeometryNode::~CColouredGeometryNode() = default;

// The scene manager is asked only when no driver was set, so a node whose scene has gone needs one
// from SetDriver.
video::IVideoDriver* CColouredGeometryNode::driver() const {
    if (m_ownDriver)
        return m_ownDriver;
    scene::CSceneManager* manager = getSceneManager();
    return manager ? manager->getVideoDriver() : 0;
}

void CColouredGeometryNode::createResources(u32 indexBytes) {
    video::IVideoDriver* video = driver();
    m_materials[OPAQUE_LIST] = sharedMaterial(video, video::EMT_UNLIT_NON_TEXTURED);
    m_materials[TRANSLUCENT_LIST] = sharedMaterial(video, video::EMT_UNLIT_NON_TEXTURED_BLEND);
    m_streams = video::CVertexStreams::allocate(static_cast<u8>(0), 1u << video::EVA_COLOR0);
    // The old buffers, capacities and counts go before the driver is checked, so a repeated call
    // without a driver leaves an empty node and not the former geometry.
    m_vertexBuffer.reset();
    m_vertexCapacity = 0;
    for (int list = 0; list < LIST_COUNT; ++list) {
        m_indexBuffers[list].reset();
        m_indexCapacity[list] = 0;
        m_indexCount[list] = 0;
    }
    if (!video)
        return;
    m_vertexBuffer = video->createBuffer(video::EBT_VERTEX, kClientMemory, 0, 0, true);
    // No index buffers are made without a vertex buffer, and drawList then returns early for both
    // lists.
    if (!m_vertexBuffer)
        return;
    m_streams->getStream(video::EVA_POSITION)->set(m_vertexBuffer, 0, video::EVAVT_FLOAT, 3, VERTEX_STRIDE);
    // The colour starts at byte 12, after the three floats of the position.
    m_streams->getStream(video::EVA_COLOR0)->set(m_vertexBuffer, 12, video::EVAVT_UBYTE, 4, VERTEX_STRIDE);
    m_streams->updateStates(false);
    for (int list = 0; list < LIST_COUNT; ++list) {
        m_indexBuffers[list] = video->createBuffer(video::EBT_INDEX, kClientMemory, indexBytes,
                                                   indexBytes ? zeroedBlock(indexBytes) : 0, true);
        // An index takes two bytes, so 144 bytes give room for 72 indices.
        m_indexCapacity[list] = indexBytes / 2;
    }
}

void CColouredGeometryNode::allocateVertices(u32 count) {
    // Zero until the new storage is in place, so that a node without a buffer refuses every vertex
    // write.
    m_vertexCapacity = 0;
    if (!m_vertexBuffer)
        return;
    m_streams->setVertexCount(count);
    m_vertexBuffer->reset(count * VERTEX_STRIDE, zeroedBlock(count * VERTEX_STRIDE), true);
    m_vertexCapacity = count;
}

// The list's index count is left as it was, so a CIndexWriter has to follow: it resets the count
// to match the zeroed data.
void CColouredGeometryNode::allocateIndices(E_LIST list, u32 count) {
    m_indexCapacity[list] = 0;
    if (!m_indexBuffers[list])
        return;
    m_indexBuffers[list]->reset(count * 2, zeroedBlock(count * 2), true);
    m_indexCapacity[list] = count;
}

bool CColouredGeometryNode::setWorldTransform(video::IVideoDriver* video) const {
    if (!video)
        return false;
    video->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    return true;
}

void CColouredGeometryNode::drawList(video::IVideoDriver* video, E_LIST list,
                                     const boost::intrusive_ptr<video::CMaterial>& material, u32 vertexEnd) const {
    // Without the built-in unlit effects there is nothing to draw with.
    if (!material || !m_indexBuffers[list])
        return;
    video->setMaterial(material, material->getTechnique());
    // Draws the indices in use, not the capacity, so the unused tail of the buffer stays out of
    // the draw.
    video->draw(*m_streams, video::CPrimitiveStream(m_indexBuffers[list], 0, u32(m_indexCount[list]), 0, vertexEnd,
                                                    video::EIT_16BIT, video::EPT_TRIANGLES));
}

std::vector<u16> CColouredGeometryNode::GetIndices(E_LIST list) const {
    std::vector<u16> out;
    video::SMapBufferRead<u16> map(m_indexBuffers[list], video::EBRMA_CURRENT);
    if (map)
        out.assign(map.get(), map.get() + m_indexCount[list]);
    return out;
}

// Returns the whole capacity, so vertices that no writer has set appear as zeros.
std::vector<CColouredGeometryNode::SVertex> CColouredGeometryNode::GetVertices() const {
    std::vector<SVertex> out;
    video::SMapBufferRead<SVertex> map(m_vertexBuffer, video::EBRMA_CURRENT);
    if (map)
        out.assign(map.get(), map.get() + m_vertexCapacity);
    return out;
}

void CColouredGeometryNode::CollectTriangles(std::vector<core::triangle3df>& out) const {
    const core::matrix4& m = getAbsoluteTransformation();
    // The translation sits in elements 12 to 14. With no rotation or scale and m[12] = 5, a vertex
    // at x = 1 lands at x = 6.
    const auto place = [&m](const SVertex& v) {
        return core::vector3df(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                               m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
    };
    video::SMapBufferRead<SVertex> vertices(m_vertexBuffer, video::EBRMA_CURRENT);
    if (!vertices)
        return;
    for (int list = 0; list < LIST_COUNT; ++list) {
        video::SMapBufferRead<u16> indices(m_indexBuffers[list], video::EBRMA_CURRENT);
        if (!indices)
            continue;
        // Takes whole triples only: a count of 6 gives i = 0 and 3, and an incomplete triple at
        // the end would be passed over.
        for (int i = 0; i + 2 < m_indexCount[list]; i += 3) {
            const u16 a = indices[size_t(i)], b = indices[size_t(i + 1)], c = indices[size_t(i + 2)];
            // Indices were written by this node within its vertex count.
            if (a >= m_vertexCapacity || b >= m_vertexCapacity || c >= m_vertexCapacity)
                continue;
            out.push_back(core::triangle3df(place(vertices[c]), place(vertices[b]), place(vertices[a])));
        }
    }
}

// Constructing a writer empties both lists, so a rebuild must append the triangles of both again,
// even if only one changed.
CColouredGeometryNode::CIndexWriter::CIndexWriter(CColouredGeometryNode& node) : m_node(node) {
    for (int list = 0; list < LIST_COUNT; ++list) {
        node.m_indexCount[list] = 0;
        const boost::intrusive_ptr<video::IBuffer>& buffer = node.m_indexBuffers[list];
        m_data[list] = buffer ? static_cast<u16*>(buffer->map(video::EBMA_WRITE)) : 0;
    }
}

// The writer must go out of scope before the lists are drawn or read back, since this is where
// they are unmapped.
CColouredGeometryNode::CIndexWriter::~CIndexWriter() {
    for (int list = 0; list < LIST_COUNT; ++list)
        if (m_data[list])
            m_node.m_indexBuffers[list]->unmap();
}

void CColouredGeometryNode::CIndexWriter::append(E_LIST list, u16 a, u16 b, u16 c) {
    // A reference, so each append advances the node's own count. With a capacity of 72, a count of
    // 69 still takes a triangle, while at 72 the whole triangle is dropped.
    int& count = m_node.m_indexCount[list];
    // The lists are sized for the most a node's geometry can emit.
    if (!m_data[list] || u32(count) + 3 > m_node.m_indexCapacity[list])
        return;
    m_data[list][count] = a;
    m_data[list][count + 1] = b;
    m_data[list][count + 2] = c;
    count += 3;
}

// Maps only when there is room for vertices. Unlike the index writer it clears nothing: vertices
// that are not set keep their former values.
CColouredGeometryNode::CVertexWriter::CVertexWriter(CColouredGeometryNode& node)
    : m_node(node),
      m_data(node.m_vertexBuffer && node.m_vertexCapacity
                 ? static_cast<SVertex*>(node.m_vertexBuffer->map(video::EBMA_WRITE))
                 : 0) {}

CColouredGeometryNode::CVertexWriter::~CVertexWriter() {
    if (m_data)
        m_node.m_vertexBuffer->unmap();
}

void CColouredGeometryNode::CVertexWriter::set(u32 index, float x, float y, float z, const video::SColor& colour) {
    if (!m_data || index >= m_node.m_vertexCapacity)
        return;
    SVertex& v = m_data[index];
    v.x = x;
    v.y = y;
    v.z = z;
    v.rgba[0] = u8(colour.getRed());
    v.rgba[1] = u8(colour.getGreen());
    v.rgba[2] = u8(colour.getBlue());
    v.rgba[3] = u8(colour.getAlpha());
}
