#pragma once

#include "quarn/collada/IMesh.h"

namespace quarn {
namespace collada {

// The base of skinned meshes. While skinning is on, the mesh's vertices are
// produced in world space, so its world transformation is the identity.
// Prepared bit i set means buffer i draws from process memory that already
// holds its skinned vertices: the node neither prepares nor releases it.
class ISkinnedMesh : public IMesh {
public:
    ISkinnedMesh(const CColladaDatabase& database, const char* id) : IMesh(database, id) {}

    // Skinned boxes follow the joints.
    void setBoundingBox(const core::aabbox3df&) override {}
    // Gives back buffer i's lent position and normal memory.
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;
    // The identity while skinning (or when buffer 0 is prepared), else world.
    void setTransform(video::IVideoDriver* driver, const core::matrix4& world) override;

    // Re-chooses and, when the choice changed, initialises buffer i's technique.
    virtual void updateTechnique(u32 buffer) = 0;
    virtual void skin(u32 buffer) = 0;
    // True when some buffer's technique writes into process memory.
    virtual bool needOutputBuffer() = 0;
    virtual void setIsSkinningEnabled(bool enabled) { m_skinningEnabled = enabled; }
    // The matrix setTransform puts for world.
    virtual core::matrix4 getTransform(const core::matrix4& world) const;

    bool isSkinningEnabled() const { return m_skinningEnabled; }

protected:
    bool m_skinningEnabled = true;
};

} // namespace collada
} // namespace quarn
