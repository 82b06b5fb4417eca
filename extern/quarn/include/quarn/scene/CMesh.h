#pragma once

#include "quarn/scene/CMeshBufferList.h"
#include "quarn/scene/IMesh.h"

namespace quarn {
namespace scene {

// The standard mesh: buffers in the order they were added, each never null.
// The box changes only through setBoundingBox and recalculateBoundingBox.
// The count starts at 0.
class CMesh : public IMesh {
public:
    // No buffers, the box (-1, -1, -1)-(1, 1, 1).
    CMesh();
    ~CMesh() override;

    // A null buffer adds nothing; material and map may be null.
    void addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                       const boost::intrusive_ptr<video::CMaterial>& material,
                       const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap);
    // The box of every buffer's drawn vertex range, merged; all zeros for no
    // buffers. A buffer without vertex streams or positions adds nothing.
    void recalculateBoundingBox();
    // Empties the list; the box stays.
    void clear();

    boost::intrusive_ptr<IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return m_buffers.size(); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const override { return m_buffers.getMeshBuffer(index); }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override { return m_buffers.getMaterial(index); }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override {
        return m_buffers.getMaterialVertexAttributeMap(index);
    }
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override {
        m_buffers.setMaterial(index, material, attributeMap);
    }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3df& box) override { m_box = box; }

private:
    CMeshBufferList m_buffers;
    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
