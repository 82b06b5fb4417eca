#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/SBakeJob.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class CAppendMeshBuffer;
class CMaterial;
class CPrimitiveStream;
class CVertexAttributeMap;
class CVertexStreams;
class IVideoDriver;

// Merges small draws of materials that share one shader into one draw. Shaders
// of equal hash share one baker through the baker map (BakerMap.h). A new
// baker starts with one reference: the baker map's. Main thread only.
class IBatchBaker : public IReferenceCounted {
public:
    // Bakes one draw as the job describes.
    virtual void bake(const SBakeJob& job) = 0;
    // The material batches are drawn with, set up for material's technique;
    // null when it cannot be made (logged).
    virtual boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial& material, u8 technique) = 0;
    // The attribute map of baked vertices: one entry, as a pass takes it.
    // The same map for the baker's life (its entries change only when an
    // append buffer is laid out), so a caller may keep its entries' address.
    virtual const boost::intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const = 0;
    // Lays the append buffer out for the baker's shader (it is emptied).
    virtual void configureAppendBuffer(CAppendMeshBuffer& buffer) = 0;
    // Whether a draw with material and technique may join the pending batch.
    virtual bool isCompatible(const CMaterial* material, u8 technique) = 0;
};

} // namespace video
} // namespace quarn
