#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {
class CDriverBinding;
}
namespace collada {
namespace detail {
class IColladaSkinTechnique;
}

// A rigid transform as a unit quaternion (real part) and half the
// translation multiplied by it (dual part); x, y, z, w each.
struct SDualQuaternion {
    f32 real[4];
    f32 dual[4];
};

// One buffer of a skinned mesh: the proxy it draws (the source buffer's
// streams plus the skin's joint indices and weights), its material and the
// technique that deforms it for the material's current technique.
struct SSkinBuffer {
    static constexpr u8 NotChosen = 255;

    boost::intrusive_ptr<scene::CMeshBuffer> proxy;
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    // One of the mesh's techniques (not owned); null until chosen.
    detail::IColladaSkinTechnique* technique = 0;
    // The material technique the technique was chosen for, and the one it
    // was last initialised for.
    u8 techniqueId = NotChosen;
    u8 initialisedTechniqueId = NotChosen;
    // The "SkinIndices" stream's slot in the proxy; "SkinWeights" is the one before.
    u8 skinIndexStream = NotChosen;
    // The proxy's driver binding, made by the driver when it first keeps
    // vertex memory for the proxy; the mesh deletes it.
    video::CDriverBinding* binding = 0;
};

// What the techniques of one skinned mesh compute and share, each part
// recomputed at most once a frame for all buffers: a set dirty bit means
// the part must be computed before it is used.
struct SSkinCache {
    enum E_DIRTY : u32 {
        ED_SKIN_MATRICES = 0x1,
        ED_DUAL_QUATERNIONS = 0x2,
        ED_BONE_TEXTURE = 0x4,
        ED_BOUNDING_BOX = 0x8,
        // What a frame's animation makes stale (bits 0 to 15).
        ED_FRAME = 0xFFFF,
        ED_JOINT_POINTERS = 0x10000,
        ED_ALL = 0xFFFFFFFF
    };

    u32 dirty = 0;
    std::vector<core::matrix4> skinMatrices;
    // The joints' absolute transformations, read where the nodes keep them.
    std::vector<const core::matrix4*> joints;
    // Set by the joint lookup when every joint was found; nothing reads
    // joint matrices otherwise.
    bool jointsComplete = false;
    std::vector<SDualQuaternion> dualQuaternions;
    boost::intrusive_ptr<video::ITexture> boneTexture;
};

} // namespace collada
} // namespace quarn
