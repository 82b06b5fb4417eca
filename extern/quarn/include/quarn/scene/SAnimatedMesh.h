#pragma once

#include "quarn/scene/IAnimatedMesh.h"

#include <vector>

namespace quarn {
namespace scene {

// The plain animated mesh: a list of frame meshes (never null), answering
// the IMesh questions from its first frame. The count starts at 0.
class SAnimatedMesh : public IAnimatedMesh {
public:
    // mesh (ignored when null) becomes frame 0 and the box is recalculated.
    explicit SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh = 0, E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN);
    ~SAnimatedMesh() override;

    // Appends a frame; null is ignored. The box stays as it is.
    void addMesh(const boost::intrusive_ptr<IMesh>& mesh);
    // The first frame's box grown by every later frame's; zeros with no frames.
    void recalculateBoundingBox();

    u32 getFrameCount() const override { return static_cast<u32>(m_frames.size()); }
    // Null for a frame outside 0 .. getFrameCount() - 1; the other arguments
    // are not used.
    boost::intrusive_ptr<IMesh> getMesh(s32 frame, s32 detailLevel = DefaultDetailLevel, s32 loopStartFrame = -1,
                                        s32 loopEndFrame = -1) override;
    E_ANIMATED_MESH_TYPE getMeshType() const override { return m_type; }

    // A new animated mesh over the same frame meshes, box and type.
    boost::intrusive_ptr<IMesh> clone() const override;
    u32 getMeshBufferCount() const override;
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3df& box) override { m_box = box; }

private:
    core::aabbox3df m_box;
    std::vector<boost::intrusive_ptr<IMesh> > m_frames;
    E_ANIMATED_MESH_TYPE m_type;
};

} // namespace scene
} // namespace quarn
