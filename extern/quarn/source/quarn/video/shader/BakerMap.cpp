#include "quarn/video/shader/BakerMap.h"

#include "quarn/video/shader/IBatchBaker.h"

namespace quarn {
namespace video {

namespace {

// Constant-initialised, so the driver's batching code can install the generic
// baker during static initialisation (the batching code sits above shaders).
TBatchBakerFactory BatchBakerFactory = 0;

} // namespace

TBatchBakerFactory setBatchBakerFactory(TBatchBakerFactory factory) {
    const TBatchBakerFactory previous = BatchBakerFactory;
    BatchBakerFactory = factory;
    return previous;
}

TBatchBakerFactory getBatchBakerFactory() { return BatchBakerFactory; }

} // namespace video

namespace {

// Emptied first, so that a baker's destructor never sees itself listed.
void releaseAll(TBakerMap& bakers) {
    TBakerMap released;
    released.swap(bakers);
    for (TBakerMap::value_type& entry : released)
        entry.second->drop();
}

// Releases what the map still holds when the process ends.
struct SBakerMapHolder {
    ~SBakerMapHolder() { releaseAll(map); }
    TBakerMap map;
};

SBakerMapHolder& bakerMapHolder() {
    static SBakerMapHolder holder;
    return holder;
}

} // namespace

TBakerMap& BakerMap() { return bakerMapHolder().map; }

void removeAllBatchBakers() { releaseAll(BakerMap()); }

} // namespace quarn
