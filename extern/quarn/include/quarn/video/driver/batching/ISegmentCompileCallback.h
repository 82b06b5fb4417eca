#pragma once

#include "quarn/video/driver/batching/SCompileInfo.h"

namespace quarn {
namespace scene {
class CBatchMesh;
}
namespace video {

// Told of every chunk of geometry a static compile appends to a batch, right
// after it was appended. The recording driver passes no mesh and no user
// pointer; the compile's own callback passes its mesh and, as the user
// pointer, the index of the segment it made.
class ISegmentCompileCallback {
public:
    virtual ~ISegmentCompileCallback() {}
    virtual void operator()(scene::CBatchMesh* mesh, void* userPointer, const SCompileInfo& info) = 0;
    // A chunk the driver could not append (reason: a fixed text); it is in
    // no batch, so whoever removes the source geometry must keep it.
    virtual void onChunkRefused(const SCompileInfo& info, const char* reason) {
        (void)info;
        (void)reason;
    }
};

} // namespace video
} // namespace quarn
