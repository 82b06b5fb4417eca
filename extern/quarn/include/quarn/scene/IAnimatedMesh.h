#pragma once

#include "quarn/scene/EAnimatedMeshType.h"
#include "quarn/scene/IMesh.h"

namespace quarn {
namespace scene {

// A mesh made of frames, each frame an IMesh; the IMesh questions are
// answered for the mesh as a whole.
class IAnimatedMesh : public IMesh {
public:
    static constexpr s32 DefaultDetailLevel = 255;

    virtual u32 getFrameCount() const = 0;
    // The mesh of that frame; null when there is none. Callers that do not
    // animate ask for frame 0, detail 255 and loop frames -1, -1.
    virtual boost::intrusive_ptr<IMesh> getMesh(s32 frame, s32 detailLevel = DefaultDetailLevel,
                                                s32 loopStartFrame = -1, s32 loopEndFrame = -1) = 0;
    virtual E_ANIMATED_MESH_TYPE getMeshType() const { return EAMT_UNKNOWN; }
};

} // namespace scene
} // namespace quarn
