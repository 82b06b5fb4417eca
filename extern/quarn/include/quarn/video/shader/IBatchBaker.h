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

// A baker's repeat of its last bake as data its caller runs without a call
// into the baker (IBatchBaker::getRepeatLane). It holds for a draw of the
// shape bakeAgain takes, while token is the baker's repeat token and no
// buffer has changed (IBuffer::getStateEditCount() is bufferEdits); for a
// batch vertex offset v and triangle offset t (dstVertexOffset and
// dstPrimitiveOffset of the job) the repeat writes:
// - vertices: kernel(shape, world, in, out + v * outStride, count), world
//   null for the identity;
// - indices: the 3 * triangles from indexIn, each plus v - vertexStart and
//   wrapped to 16 bits, at indexOut + 6 * t;
// when v is at most vertexLimit and t at most triangleLimit (the last
// offsets at which the writes stay in the buffers). Otherwise bakeAgain
// decides.
struct SBakeRepeatLane {
    u32 token;
    u64 bufferEdits;
    void (*kernel)(const void* shape, const core::matrix4* world, const u8* in, u8* out, u32 count);
    const void* shape;
    const u8* in;
    u8* out;
    u64 vertexLimit;
    u32 outStride;
    u32 count;
    const u16* indexIn;
    u8* indexOut;
    u64 triangleLimit;
    u32 triangles;
    u32 vertexStart;
};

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

    // Nonzero when bakeAgain can repeat the last bake: a token for it, which
    // any later bake or layout makes stale. 0 (the default): no shortcut.
    virtual u32 getRepeatToken() const { return 0; }
    // Bakes job as bake would, for a draw of the shape token was taken
    // after: the same source streams with no stream made or edited since,
    // the same primitive values, source material, attribute maps and append
    // buffer (the caller checks these; buffer addresses, sizes and the world
    // transform are looked at again). False, with nothing written, when token
    // is stale: call bake.
    virtual bool bakeAgain(const SBakeJob& job, u32 token) {
        (void)job;
        (void)token;
        return false;
    }
    // Where the baker keeps the lane of its repeats (the same address for
    // its life; its token is 0 while it has none); null (the default): no
    // lane, every repeat goes through bakeAgain.
    virtual const SBakeRepeatLane* getRepeatLane() const { return 0; }
};

} // namespace video
} // namespace quarn
