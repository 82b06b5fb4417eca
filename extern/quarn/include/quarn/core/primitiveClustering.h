#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

#include <map>
#include <vector>

namespace quarn {
namespace core {

// One triangle of a draw for clustering: its number within the draw and its
// box. Two entries are the same triangle when their numbers are equal.
struct STriangleEntry {
    u32 triangle;
    aabbox3df box;

    bool operator==(const STriangleEntry& other) const { return triangle == other.triangle; }
};

// Cluster key to the triangle numbers of the cluster, walked in key order.
typedef std::map<u32, std::vector<u32> > TClusterMap;

// The measures the kd-tree takes of an entry (squared distances between box
// centres; along one axis against a plane).
f32 distanceKdTree(const STriangleEntry& entry, const aabbox3df& box);
f32 distanceKdTree(const STriangleEntry& a, const STriangleEntry& b);
f32 distanceKdTree(const STriangleEntry& entry, f32 value, s8 axis);
bool lessThanPlane(const STriangleEntry& entry, f32 value, s8 axis);

// Size-bounded clusters: a kd-tree over bounds, deep enough that a leaf holds
// about one cluster; then, until it is empty, the entry farthest from the
// centre of bounds seeds a cluster that takes its verticesPerCluster / 3
// nearest neighbours. Keys 0, 1, 2, ... in creation order. A budget below
// three vertices gives every triangle a cluster of its own.
void kdTreeClustering(TClusterMap& clusters, const std::vector<STriangleEntry>& entries, u32 verticesPerCluster,
                      const aabbox3df& bounds);

// A uniform grid: the triangles whose centres fall in one cell (each
// coordinate divided by the cell size and truncated toward zero) share a
// cluster keyed by the hash of the cell's text. An axis whose cell size is
// not positive and finite is not split; centres too far out for a 32-bit
// cell number take the last cell.
void spatialGridClustering(TClusterMap& clusters, const std::vector<STriangleEntry>& entries,
                           const vector3df& cellSize);

// The key of a cell: its three numbers written one after another in
// decimal, hashed.
u32 gridCellKey(s32 x, s32 y, s32 z);

} // namespace core
} // namespace quarn
