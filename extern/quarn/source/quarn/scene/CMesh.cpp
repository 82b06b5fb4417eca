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
        m_buffers.add(CMeshBufferList::SEntry{buffer, material, attributeMap});
}

void CMesh::recalculateBoundingBox() {
    bool first = true;
    for (const CMeshBufferList::SEntry& entry : m_buffers) {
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

void CMesh::clear() { m_buffers.clear(); }

boost::intrusive_ptr<IMesh> CMesh::clone() const {
    boost::intrusive_ptr<CMesh> copy(new CMesh());
    copy->m_buffers = m_buffers;
    copy->m_box = m_box;
    return copy;
}

} // namespace scene
} // namespace quarn
