#include "quarn/scene/CMesh.h"

namespace quarn {
namespace scene {

namespace {

// The box of the positions a buffer draws; false when it has none to give.
bool bufferBox(const CMeshBuffer& buffer, core::aabbox3df& box) {
    const video::CVertexStreams* streams = buffer.getVertexStreams().get();
    if (!streams || streams->getStreamCount() == 0 || !streams->begin()->getBuffer())
        return false;
    const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    box = core::aabbox3df();
    streams->computeBoundingBox(primitives.getVertexStart(), primitives.getVertexEnd(), box);
    return true;
}

// Grows box to hold other, its maximum edge first as the merge has always done.
void merge(core::aabbox3df& box, const core::aabbox3df& other) {
    box.addInternalPoint(other.MaxEdge);
    box.addInternalPoint(other.MinEdge);
}

} // namespace

CMesh::CMesh() { setReferenceCount(0); }

CMesh::~CMesh() { clear(); }

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (buffer)
        m_buffers.push_back(SBuffer{buffer, material, attributeMap});
}

void CMesh::recalculateBoundingBox() {
    bool first = true;
    for (const SBuffer& entry : m_buffers) {
        core::aabbox3df box;
        if (!bufferBox(*entry.meshBuffer, box))
            continue;
        if (first)
            m_box = box;
        else
            merge(m_box, box);
        first = false;
    }
    if (first)
        m_box = core::aabbox3df(0, 0, 0, 0, 0, 0);
}

void CMesh::clear() {
    // Each entry lets go of its map, then its material, then its buffer.
    for (SBuffer& entry : m_buffers) {
        entry.attributeMap.reset();
        entry.material.reset();
        entry.meshBuffer.reset();
    }
    std::vector<SBuffer>().swap(m_buffers);
}

boost::intrusive_ptr<IMesh> CMesh::clone() const {
    boost::intrusive_ptr<CMesh> copy(new CMesh());
    copy->m_buffers = m_buffers;
    copy->m_box = m_box;
    return copy;
}

boost::intrusive_ptr<CMeshBuffer> CMesh::getMeshBuffer(u32 index) const {
    return index < m_buffers.size() ? m_buffers[index].meshBuffer : boost::intrusive_ptr<CMeshBuffer>();
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(u32 index) const {
    return index < m_buffers.size() ? m_buffers[index].material : boost::intrusive_ptr<video::CMaterial>();
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(u32 index) const {
    return index < m_buffers.size() ? m_buffers[index].attributeMap
                                    : boost::intrusive_ptr<video::CMaterialVertexAttributeMap>();
}

void CMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (index >= m_buffers.size())
        return;
    m_buffers[index].material = material;
    m_buffers[index].attributeMap = attributeMap;
}

} // namespace scene
} // namespace quarn
