#pragma once

#include "quarn/scene/IMesh.h"

#include <vector>

namespace quarn {
namespace scene {

// The standard mesh: buffers in the order they were added, each never null.
// The box changes only through setBoundingBox and recalculateBoundingBox.
// The count starts at 0.
class CMesh : public IMesh {
public:
    struct SBuffer {
        boost::intrusive_ptr<CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };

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
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_buffers.size()); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3df& box) override { m_box = box; }

private:
    std::vector<SBuffer> m_buffers;
    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
