// The two ways one draw's triangles are split into spatial clusters: the
// size-bounded kd-tree (seed farthest out, nearest neighbours join it) and
// the uniform grid keyed by the hash of the cell's text.
#include "quarn/core/CKdTree.h"
#include "quarn/core/primitiveClustering.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarn {
namespace core {
namespace {

// A small triangle box centred at (x, y, z).
STriangleEntry entryAt(u32 triangle, f32 x, f32 y = 0, f32 z = 0) {
    return STriangleEntry{triangle, aabbox3df(x - 0.1f, y - 0.1f, z - 0.1f, x + 0.1f, y + 0.1f, z + 0.1f)};
}

aabbox3df boundsOf(const std::vector<STriangleEntry>& entries) {
    aabbox3df box(entries[0].box);
    for (const STriangleEntry& e : entries)
        box.addInternalBox(e.box);
    return box;
}

std::vector<STriangleEntry> row(u32 count) {
    std::vector<STriangleEntry> entries;
    for (u32 i = 0; i < count; ++i)
        entries.push_back(entryAt(i, static_cast<f32>(i)));
    return entries;
}

TEST(KdTreeClustering, TenTrianglesWithThreeNeighboursMakeClustersOfFourFourAndTwo) {
    const std::vector<STriangleEntry> entries = row(10);
    TClusterMap clusters;
    // 9 vertices per cluster: k = 3, one split.
    kdTreeClustering(clusters, entries, 9, boundsOf(entries));
    // Seeds farthest from the centre (x = 0 met before the equally far x = 9),
    // neighbours farthest first.
    const TClusterMap expected = {{0, {0, 3, 2, 1}}, {1, {9, 6, 7, 8}}, {2, {4, 5}}};
    EXPECT_EQ(expected, clusters);
}

TEST(KdTreeClustering, EveryTriangleLandsInExactlyOneCluster) {
    struct SCase {
        u32 triangles;
        u32 verticesPerCluster;
    };
    const SCase cases[] = {{1, 9}, {5, 30}, {100, 12}, {257, 6}, {64, 1}, {64, 0}, {33, 3}};
    for (const SCase& c : cases) {
        std::vector<STriangleEntry> entries;
        for (u32 i = 0; i < c.triangles; ++i)
            entries.push_back(entryAt(i, static_cast<f32>((i * 37) % 11), static_cast<f32>((i * 13) % 7),
                                      static_cast<f32>(i % 5)));
        TClusterMap clusters;
        kdTreeClustering(clusters, entries, c.verticesPerCluster, boundsOf(entries));
        std::vector<u32> seen(c.triangles, 0);
        const u32 largest = c.verticesPerCluster / 3 + 1;
        u32 key = 0;
        for (const auto& cluster : clusters) {
            EXPECT_EQ(key++, cluster.first) << "keys count up in creation order";
            EXPECT_LE(cluster.second.size(), largest);
            for (u32 t : cluster.second)
                ++seen[t];
        }
        EXPECT_EQ(std::vector<u32>(c.triangles, 1), seen)
            << c.triangles << " triangles, " << c.verticesPerCluster << " vertices per cluster";
    }
}

TEST(KdTreeClustering, FewerTrianglesThanOneClusterStayInTheRootAndFormOneCluster) {
    const std::vector<STriangleEntry> entries = row(5);
    CKdTree<STriangleEntry> tree(0, boundsOf(entries));
    for (const STriangleEntry& e : entries)
        tree.add(e);
    EXPECT_EQ(5u, tree.getRoot().entries.size());
    EXPECT_FALSE(tree.getRoot().left || tree.getRoot().right);

    TClusterMap clusters;
    kdTreeClustering(clusters, entries, 30, boundsOf(entries));
    ASSERT_EQ(1u, clusters.size());
    EXPECT_EQ(5u, clusters[0].size());
}

TEST(KdTree, EqualDistancesKeepTheFirstEntryMet) {
    // Triangles 1 and 2 share a centre.
    const std::vector<STriangleEntry> entries = {entryAt(0, 0), entryAt(1, 5), entryAt(2, 5), entryAt(3, 10)};
    CKdTree<STriangleEntry> tree(2, boundsOf(entries));
    for (const STriangleEntry& e : entries)
        tree.add(e);
    std::vector<STriangleEntry> nearest;
    tree.findKNearest(1, entryAt(99, 4), nearest);
    ASSERT_EQ(1u, nearest.size());
    EXPECT_EQ(1u, nearest[0].triangle);

    // Triangles 0 and 3 are equally far from the centre of the bounds.
    STriangleEntry farthest;
    ASSERT_TRUE(tree.findFarthest(farthest));
    EXPECT_EQ(0u, farthest.triangle);

    EXPECT_EQ(1u, tree.remove(entries[1]));
    EXPECT_EQ(3u, tree.size());
    tree.findKNearest(1, entryAt(99, 4), nearest);
    EXPECT_EQ(2u, nearest[0].triangle);
}

TEST(KdTree, KNearestAgreesWithAPlainSortAcrossSplits) {
    // Points on a 7 x 5 x 3 lattice in a tree of depth 4; queries near and
    // off the splitting planes.
    std::vector<STriangleEntry> entries;
    for (u32 i = 0; i < 105; ++i)
        entries.push_back(entryAt(i, static_cast<f32>(i % 7) * 1.3f, static_cast<f32>((i / 7) % 5) * 0.7f,
                                  static_cast<f32>(i / 35) * 2.1f));
    CKdTree<STriangleEntry> tree(4, boundsOf(entries));
    for (const STriangleEntry& e : entries)
        tree.add(e);
    const STriangleEntry queries[] = {entryAt(200, 3.9f, 1.4f, 2.1f), entryAt(201, 0, 0, 0),
                                      entryAt(202, 7.8f, 2.8f, 4.2f), entryAt(203, 4.0f, 1.5f, 2.0f)};
    for (const STriangleEntry& q : queries) {
        std::vector<STriangleEntry> nearest;
        tree.findKNearest(6, q, nearest);
        ASSERT_EQ(6u, nearest.size());
        std::vector<f32> distances;
        for (const STriangleEntry& e : entries)
            distances.push_back(distanceKdTree(e, q));
        std::sort(distances.begin(), distances.end());
        for (u32 i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(distances[5 - i], distanceKdTree(nearest[i], q)) << "farthest of the six first";
    }
}

TEST(GridClustering, CellsTruncateTowardZeroSoTheCellsAroundZeroAreTwiceAsWide) {
    const std::vector<STriangleEntry> entries = {entryAt(0, 1.9f), entryAt(1, -1.9f), entryAt(2, 2.1f),
                                                 entryAt(3, -2.1f)};
    TClusterMap clusters;
    spatialGridClustering(clusters, entries, vector3df(2, 2, 2));
    ASSERT_EQ(3u, clusters.size());
    EXPECT_EQ((std::vector<u32>{0, 1}), clusters[gridCellKey(0, 0, 0)]);
    EXPECT_EQ((std::vector<u32>{2}), clusters[gridCellKey(1, 0, 0)]);
    EXPECT_EQ((std::vector<u32>{3}), clusters[gridCellKey(-1, 0, 0)]);
}

TEST(GridClustering, KeysAreTheHashOfTheCellText) {
    // The text has no separator: these two cells share "1234".
    EXPECT_EQ(gridCellKey(1, 23, 4), gridCellKey(12, 3, 4));
    // A minus sign is part of the text.
    EXPECT_NE(gridCellKey(-1, 2, 3), gridCellKey(1, 2, 3));
    // h = h ^ (ch + 0x9E3779B9 + (h << 6) + (h >> 2)) over "000" and "-123",
    // worked out by hand.
    EXPECT_EQ(0xFB53DC71u, gridCellKey(0, 0, 0));
    EXPECT_EQ(0x4ADD4A5Fu, gridCellKey(-1, 2, 3));
}

TEST(GridClustering, AZeroOrBrokenCellSizeLeavesThatAxisUnsplitAndFarCentresDefined) {
    const std::vector<STriangleEntry> entries = {entryAt(0, 5, 1), entryAt(1, -5, 1), entryAt(2, 5, 9),
                                                 entryAt(3, 3e30f, 1)};
    TClusterMap clusters;
    spatialGridClustering(clusters, entries, vector3df(0, 4, 4));
    EXPECT_EQ((std::vector<u32>{0, 1, 3}), clusters[gridCellKey(0, 0, 0)]);
    EXPECT_EQ((std::vector<u32>{2}), clusters[gridCellKey(0, 2, 0)]);

    TClusterMap far;
    spatialGridClustering(far, {entryAt(0, 3e30f), entryAt(1, -3e30f)}, vector3df(1, 1, 1));
    EXPECT_EQ(2u, far.size());
}

} // namespace
} // namespace core
} // namespace quarn
