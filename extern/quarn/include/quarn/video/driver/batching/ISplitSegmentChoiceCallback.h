#pragma once

#include "quarn/video/driver/batching/SCompileInfo.h"

namespace quarn {
namespace scene {
class CBatchMesh;
}
namespace video {

// Asked for every draw of a static compile before any clustering, with no
// mesh and no user pointer: false keeps the draw whole, true lets the
// driver's clustering mode decide.
class ISplitSegmentChoiceCallback {
public:
    virtual ~ISplitSegmentChoiceCallback() {}
    virtual bool operator()(scene::CBatchMesh* mesh, void* userPointer, const SCompileInfo& info) = 0;
};

} // namespace video
} // namespace quarn
