#pragma once

#include <vector>

namespace kvwriters {

// A small level and its object library: a terrain of side x side tiles
// (a blocked ring round its edge), two spawn points, a way-point chain,
// camera way points, a sky box, a static and an animated object, and
// `entities` entities cycling through the given unit-template unique ids,
// owned by players 1 and 2 in turn.
struct SampleLevel {
    std::vector<unsigned char> level;
    std::vector<unsigned char> library;
};

SampleLevel BuildSampleLevel(int side, int entities, const std::vector<int>& uniqueIds);

} // namespace kvwriters
