// Spatial clustering of one draw's triangles by their boxes, for static
// batches whose segments are culled one by one. Neither method looks at
// vertices or materials; both add to the map they are given.
#include "quarn/core/primitiveClustering.h"

#include "quarn/core/CKdTree.h"

#include <cmath>
#include <cstdio>

namespace quarn {
namespace core {

namespace {

f32 axisOf(const vector3df& v, s8 axis) { return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z); }

// The binary digits of n: 0 for 0, 1 for 1, 2 for 2 and 3, ...
u32 bitLength(u32 n) {
    u32 bits = 0;
    for (; n; n >>= 1)
        ++bits;
    return bits;
}

// Truncated toward zero; saturated where an s32 cannot hold the quotient, so
// that a far-out or broken position stays defined.
s32 cellOf(f32 coordinate, f32 cellSize) {
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return 0;
    const f32 q = coordinate / cellSize;
    if (std::isnan(q))
        return 0;
    if (q >= 2147483520.0f)
        return 2147483647;
    if (q <= -2147483520.0f)
        return -2147483647 - 1;
    return static_cast<s32>(q);
}

} // namespace

f32 distanceKdTree(const STriangleEntry& entry, const aabbox3df& box) {
    return entry.box.getCenter().getDistanceFromSQ(box.getCenter());
}

f32 distanceKdTree(const STriangleEntry& a, const STriangleEntry& b) {
    return a.box.getCenter().getDistanceFromSQ(b.box.getCenter());
}

f32 distanceKdTree(const STriangleEntry& entry, f32 value, s8 axis) {
    const f32 d = axisOf(entry.box.getCenter(), axis) - value;
    return d * d;
}

bool lessThanPlane(const STriangleEntry& entry, f32 value, s8 axis) {
    return axisOf(entry.box.getCenter(), axis) < value;
}

void kdTreeClustering(TClusterMap& clusters, const std::vector<STriangleEntry>& entries, u32 verticesPerCluster,
                      const aabbox3df& bounds) {
    if (entries.empty())
        return;
    const u32 leaves = verticesPerCluster ? static_cast<u32>(entries.size()) / verticesPerCluster
                                          : static_cast<u32>(entries.size());
    CKdTree<STriangleEntry> tree(bitLength(leaves), bounds);
    for (const STriangleEntry& entry : entries)
        tree.add(entry);
    const u32 neighbours = verticesPerCluster / 3;
    std::vector<STriangleEntry> nearest;
    u32 cluster = 0;
    STriangleEntry seed;
    while (tree.size() && tree.findFarthest(seed)) {
        tree.remove(seed);
        tree.findKNearest(neighbours, seed, nearest);
        std::vector<u32>& triangles = clusters[cluster];
        triangles.push_back(seed.triangle);
        for (const STriangleEntry& neighbour : nearest) {
            triangles.push_back(neighbour.triangle);
            tree.remove(neighbour);
        }
        ++cluster;
    }
}

u32 gridCellKey(s32 x, s32 y, s32 z) {
    char text[40];
    const int length = std::snprintf(text, sizeof(text), "%d%d%d", x, y, z);
    u32 h = 0;
    for (int i = 0; i < length; ++i) {
        const u32 ch = static_cast<u32>(static_cast<s32>(static_cast<s8>(text[i])));
        h ^= ch + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

void spatialGridClustering(TClusterMap& clusters, const std::vector<STriangleEntry>& entries,
                           const vector3df& cellSize) {
    for (u32 i = 0; i < entries.size(); ++i) {
        const vector3df c = entries[i].box.getCenter();
        const u32 key =
            gridCellKey(cellOf(c.X, cellSize.X), cellOf(c.Y, cellSize.Y), cellOf(c.Z, cellSize.Z));
        clusters[key].push_back(entries[i].triangle);
    }
}

} // namespace core
} // namespace quarn
