#pragma once

#include "quarn/collada/SSkinCache.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/vector4d.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class IBuffer;
class IVideoDriver;
}
namespace collada {
class CResFile;
namespace detail {

// One way of deforming the buffers of a skinned mesh, and what all of them
// share: the proxy buffer over the source buffer and the skin's influences,
// the joint lookup, the skin matrices and the skeleton's box. A technique
// works on the mesh's cache; the mesh owns it and calls it only after the
// joints were all found (SSkinCache::jointsComplete).
class IColladaSkinTechnique {
public:
    // influenceSlot: where the file keeps the buffer over the skin's
    // influence data, shared by every mesh of the record.
    IColladaSkinTechnique(const db::SSkinRecord& skin, SSkinCache& cache, boost::intrusive_ptr<video::IBuffer>* influenceSlot)
        : m_skin(skin), m_cache(cache), m_influenceSlot(influenceSlot) {}
    virtual ~IColladaSkinTechnique() {}
    IColladaSkinTechnique(const IColladaSkinTechnique&) = delete;
    IColladaSkinTechnique& operator=(const IColladaSkinTechnique&) = delete;

    // The skeleton's box in world space; clears the box's dirty bit.
    virtual core::aabbox3df computeBoundingBox();
    // True when the technique writes skinned vertices into process buffers.
    virtual bool needOutputBuffer() const = 0;
    // Recomputes this technique's part of the cache when it is dirty.
    virtual void prepareCache() = 0;
    // Builds or refreshes the buffer's proxy; the answer is the buffer's prepared bit.
    virtual bool init(SSkinBuffer& buffer, const scene::CMeshBuffer& source, video::IVideoDriver* driver,
                      bool perDraw) = 0;
    // Brings the cache up to date and deforms (or uploads) for the buffer.
    virtual void skin(SSkinBuffer& buffer, const scene::CMeshBuffer& source) = 0;
    // True when buffers drawn with that material technique can use this one.
    virtual bool checkAvailability(const video::CMaterialRenderer::STechnique& technique) = 0;
    virtual void attach(scene::ISceneNode* root) { m_root = root; }
    // An E_PREPARE_BUFFER_RESULT set.
    virtual u32 onPrepareBufferForRendering(u32 step, video::IVideoDriver* driver, SSkinBuffer& buffer,
                                            const scene::CMeshBuffer& source) = 0;

    // Finds the joints under the root by scope id, when the pointers are dirty.
    void preparePtrCache();
    // The skin matrix of every joint (A x I x B), when dirty bit 0 is set.
    void prepareSkinMatrices();
    // The skin matrix of joint i computed afresh (A x I x B).
    core::matrix4 computeSkinMatrix(u32 joint) const;
    // The weight mask: component k is 1 when the vertices have more than k influences.
    core::vector4df getWeightMask() const;

    // Joint matrices are affine: only their upper three rows are computed.
    static core::matrix4 affineProduct(const core::matrix4& a, const core::matrix4& b);

protected:
    // The proxy of the buffer, made on first use and refreshed from the
    // source at every call.
    scene::CMeshBuffer& initProxyBuffer(const scene::CMeshBuffer& source, SSkinBuffer& buffer,
                                        video::IVideoDriver* driver);
    // The influence buffer switched to static usage, so that it is uploaded
    // once for the shaders that read it.
    void useStaticInfluences();
    // Position and normal, restricted to what pass 0's vertex shader of the
    // material's current technique reads.
    static u32 getProcessMask(const SSkinBuffer& buffer);

    db::SSkinRecord m_skin;
    SSkinCache& m_cache;
    boost::intrusive_ptr<video::IBuffer>* m_influenceSlot;
    scene::ISceneNode* m_root = 0;
};

// The attribute bits of position and normal, the ones skinning writes.
constexpr u32 SkinnedAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
constexpr u32 SkinAttributes = (1u << video::EVA_SKIN_WEIGHTS) | (1u << video::EVA_SKIN_INDICES);

} // namespace detail
} // namespace collada
} // namespace quarn
