#pragma once

// Triangles of static compilation tests as sets of world-space corners:
// what a batch node's mesh holds against what its source nodes drew.

#include "BatchMeshSupport.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/IMesh.h"

#include <array>
#include <cmath>
#include <set>

namespace quarn {
namespace scene {
namespace test {

// A triangle's corners rounded to 1/1000, rotated so that the smallest
// comes first (the winding kept).
typedef std::array<long, 9> TTriangleKey;
typedef std::multiset<TTriangleKey> TTriangleSet;

inline TTriangleKey triangleKey(const core::vector3df& a, const core::vector3df& b, const core::vector3df& c) {
    std::array<std::array<long, 3>, 3> corners;
    const core::vector3df* points[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
        corners[i] = {std::lround(points[i]->X * 1000), std::lround(points[i]->Y * 1000),
                      std::lround(points[i]->Z * 1000)};
    int first = 0;
    for (int i = 1; i < 3; ++i)
        if (corners[i] < corners[first])
            first = i;
    TTriangleKey key;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            key[3 * i + k] = corners[(first + i) % 3][k];
    return key;
}

// Every triangle of every segment of the node's mesh.
inline TTriangleSet batchTriangles(const CBatchSceneNode& node) {
    TTriangleSet out;
    const CBatchMesh& mesh = *node.getBatchMesh();
    for (u32 s = 0; s < mesh.getSegmentCount(); ++s) {
        const CBatchMesh::SSegment& segment = mesh.getSegment(s);
        u32 first, end;
        mesh.getIndexRange(first, end, segment);
        const std::vector<core::vector3df> p =
            trianglePositions(*mesh.getBatches()[segment.getBatch()].meshBuffer, first, end);
        for (size_t i = 0; i + 2 < p.size(); i += 3)
            out.insert(triangleKey(p[i], p[i + 1], p[i + 2]));
    }
    return out;
}

// The triangles of an indexed triangle-list buffer of float positions
// (first stream) through a world transform.
inline void addSourceTriangles(TTriangleSet& out, const CMeshBuffer& buffer, const core::matrix4& world) {
    const video::CPrimitiveStream& p = buffer.getPrimitiveStream();
    std::vector<core::vector3df> corners = trianglePositions(buffer, p.getOffset() / 2, p.getOffset() / 2 + p.getIndexCount());
    for (core::vector3df& c : corners)
        world.transformVect(c);
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
        out.insert(triangleKey(corners[i], corners[i + 1], corners[i + 2]));
}

} // namespace test
} // namespace scene
} // namespace quarn
