/*
 * Keeps a list of meshes as animation frames and answers mesh queries from them. Buffer, material
 * and attribute map calls go to frame 0 alone, while getMesh picks a frame by number and gives
 * null outside the list. Adding a frame does not touch the box, so recalculateBoundingBox has to
 * follow addMesh.
 */
#include "quarn/scene/SAnimatedMesh.h"

namespace quarn {
namespace scene {

SAnimatedMesh::SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh, E_ANIMATED_MESH_TYPE type) : m_type(type) {
    // The count starts at zero so that the first intrusive_ptr to take the object brings it to
    // one.
    setReferenceCount(0);
    addMesh(mesh);
    recalculateBoundingBox();
}

SAnimatedMesh::~SAnimatedMesh() {}

void SAnimatedMesh::addMesh(const boost::intrusive_ptr<IMesh>& mesh) {
    if (mesh)
        m_frames.push_back(mesh);
}

void SAnimatedMesh::recalculateBoundingBox() {
    m_box = core::aabbox3df(0, 0, 0, 0, 0, 0);
    if (m_frames.empty())
        return;
    // Growing from the first frame's box, not the zero box, keeps the origin out unless a frame
    // reaches it.
    m_box = m_frames[0]->getBoundingBox();
    for (size_t i = 1; i < m_frames.size(); ++i) {
        const core::aabbox3df& other = m_frames[i]->getBoundingBox();
        m_box.addInternalPoint(other.MaxEdge);
        m_box.addInternalPoint(other.MinEdge);
    }
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::getMesh(s32 frame, s32, s32, s32) {
    if (frame < 0 || static_cast<u32>(frame) >= m_frames.size())
        return 0;
    return m_frames[frame];
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::clone() const {
    // The copy has its own list but points to the same frame meshes, so a setMaterial through one
    // shows in the other.
    boost::intrusive_ptr<SAnimatedMesh> copy(new SAnimatedMesh(0, getMeshType()));
    copy->m_box = m_box;
    copy->m_frames = m_frames;
    return copy;
}

u32 SAnimatedMesh::getMeshBufferCount() const { return m_frames.empty() ? 0 : m_frames[0]->getMeshBufferCount(); }

boost::intrusive_ptr<CMeshBuffer> SAnimatedMesh::getMeshBuffer(u32 index) const {
    return m_frames.empty() ? 0 : m_frames[0]->getMeshBuffer(index);
}

boost::intrusive_ptr<video::CMaterial> SAnimatedMesh::getMaterial(u32 index) const {
    return m_frames.empty() ? 0 : m_frames[0]->getMaterial(index);
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> SAnimatedMesh::getMaterialVertexAttributeMap(u32 index) const {
    return m_frames.empty() ? 0 : m_frames[0]->getMaterialVertexAttributeMap(index);
}

void SAnimatedMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (!m_frames.empty())
        m_frames[0]->setMaterial(index, material, attributeMap);
}

} // namespace scene
} // namespace quarn
