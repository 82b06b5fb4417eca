#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {

// Static geometry a node draws: an ordered list of mesh buffers, each with
// the material and attribute map it is drawn with, and one box for the whole
// in the mesh's own coordinates. Buffers, materials and maps are shared, not
// copied. Main thread only; nothing reports an error.
class IMesh : public IReferenceCounted {
public:
    // A new mesh over the same buffers, materials and maps (a list of its own).
    virtual boost::intrusive_ptr<IMesh> clone() const = 0;
    virtual u32 getMeshBufferCount() const = 0;
    // Null when index is not below the count (likewise for the next two).
    virtual boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const = 0;
    // The entry's own material: a change through it is seen by every user.
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const = 0;
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const = 0;
    // Replaces both (null clears); nothing for an index past the count.
    virtual void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) = 0;
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    virtual void setBoundingBox(const core::aabbox3df& box) = 0;
    // What an asset attaches to its meshes; null here.
    virtual const void* getUserProperty() const { return 0; }
};

} // namespace scene
} // namespace quarn
