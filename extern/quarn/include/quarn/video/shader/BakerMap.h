#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnTypes.h"

#include <functional>
#include <map>

namespace quarn {
namespace video {
class IBatchBaker;
class IShader;

// Makes the baker of a shader's layout, with one reference for the caller.
typedef IBatchBaker* (*TBatchBakerFactory)(const IShader& shader);

// Sets the factory that IShader::initBatchBaker uses for a key without a
// baker; returns the previous one (CGenericBaker::create at start, installed
// by the driver's batching code before main; null: no baker can be made).
TBatchBakerFactory setBatchBakerFactory(TBatchBakerFactory factory);
TBatchBakerFactory getBatchBakerFactory();

} // namespace video

typedef std::map<u32, video::IBatchBaker*, std::less<u32>, core::SAllocator<std::pair<const u32, video::IBatchBaker*> > >
    TBakerMap;

// The process-wide bakers by shader hash. Each entry holds one reference;
// what the map still holds at process exit is released then.
TBakerMap& BakerMap();

// Drops every baker of the map and empties it.
void removeAllBatchBakers();

} // namespace quarn
