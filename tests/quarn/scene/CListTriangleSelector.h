#pragma once

// A triangle selector over a fixed list of world triangles: hands out those
// whose box meets the query box, transformed when asked, and counts calls.

#include "quarn/scene/ITriangleSelector.h"

#include <vector>

namespace quarn {
namespace scene {
namespace test {

class CListTriangleSelector : public ITriangleSelector {
public:
    CListTriangleSelector() = default;
    explicit CListTriangleSelector(std::vector<core::triangle3df> triangles) : triangles(std::move(triangles)) {}

    s32 getTriangleCount() const override { return (s32)triangles.size(); }
    void getTriangles(core::triangle3df* out, s32 arraySize, s32& outCount, const core::aabbox3df& box,
                      const core::matrix4* transform) const override {
        ++calls;
        outCount = 0;
        for (const core::triangle3df& t : triangles) {
            if (outCount >= arraySize)
                break;
            core::aabbox3df own(t.pointA);
            own.addInternalPoint(t.pointB);
            own.addInternalPoint(t.pointC);
            if (!own.intersectsWithBox(box))
                continue;
            core::triangle3df copy = t;
            if (transform) {
                transform->transformVect(copy.pointA);
                transform->transformVect(copy.pointB);
                transform->transformVect(copy.pointC);
            }
            out[outCount++] = copy;
        }
    }

    std::vector<core::triangle3df> triangles;
    mutable int calls = 0;
};

} // namespace test
} // namespace scene
} // namespace quarn
