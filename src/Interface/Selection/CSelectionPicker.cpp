/*
 * Turns a tap into screen points, tests rays against boxes, and works out a selection marker's
 * size and alpha. Pick walks the candidates: one with a root goes through pickNodes, which tests
 * the boxes of the nodes below it in their own spaces, and one without is tested by its own box.
 * Both ways measure with HitDistance. Nothing is kept between calls, but the node walk reads
 * absolute transformations as they stand, so RefreshTransforms has to run first when nodes have
 * moved since their last update.
 */
#include "Interface/Selection/CSelectionPicker.h"

#include "quarn/scene/ISceneNode.h"

#include <cmath>
#include <limits>

using quarn::core::aabbox3df;
using quarn::core::line3df;
using quarn::core::position2di;
using quarn::core::vector3df;

namespace {
// The marker rings' radii; entry 0 is never chosen.
const float s_selNodesRadius[8] = {50.f, 100.f, 150.f, 200.f, 400.f, 600.f, 800.f, 1000.f};
const int BLINK_MS = 1500;
} // namespace

// The result is cut to whole pixels. A 1024 by 600 screen is large by its width alone, so hiResBig
// 40 gives 20; a 480 by 320 one takes lowRes 18 and gives 9.
int CSelectionPicker::TouchGap(const STouch& touch) {
    const bool large = touch.screenWidth > LARGE_SCREEN || touch.screenHeight > LARGE_SCREEN;
    return int(0.5f * (large ? touch.hiResBig : touch.lowRes));
}

std::vector<position2di> CSelectionPicker::ExtraRayPoints(const position2di& tap, const STouch& touch) {
    const int g = TouchGap(touch);
    const int x = tap.X, y = tap.Y;
    std::vector<position2di> points = {position2di(x - g, y - g), position2di(x + g, y - g), position2di(x + g, y + g),
                                       position2di(x - g, y + g)};
    // Width alone is not enough here: 1024 by 600 with hiResSmall at 0 stays at four points.
    const bool more = touch.screenHeight > LARGE_SCREEN || (touch.screenWidth > LARGE_SCREEN && touch.hiResSmall > 0.f);
    if (more) {
        points.emplace_back(x - 2 * g, y + g);
        points.emplace_back(x, y + g);
        points.emplace_back(x - 2 * g, y + g);
        points.emplace_back(x - 2 * g, y + 3 * g);
    }
    return points;
}

// On a miss distance is left as it was. For a ray from the origin and a box from (10, -1, -1) to
// (12, 1, 1), the farthest corner gives 144 + 1 + 1 = 146.
bool CSelectionPicker::HitDistance(const aabbox3df& box, const line3df& ray, float& distance) {
    if (!box.intersectsWithLine(ray))
        return false;
    vector3df corners[8];
    box.getEdges(corners);
    distance = 0.f;
    for (const vector3df& corner : corners)
        distance = std::max(distance, corner.getDistanceFromSQ(ray.start));
    return true;
}

namespace {
struct SNodeHit {
    float distance;
    quarn::scene::ISceneNode* node;
};

// The walk behind PickedNodeBB for several rays at once, so that each
// node's transformation is inverted once a tap, not once a ray.
void pickNodes(quarn::scene::ISceneNode* node, const std::vector<line3df>& rays, std::vector<SNodeHit>& hits,
               bool includeHidden, const quarn::scene::ISceneNode* reserved) {
    for (quarn::scene::ISceneNode* child : node->getChildren()) {
        // Skipping here also drops the child's whole subtree, unlike the reserved test below,
        // which still descends.
        if (!includeHidden && !child->isVisible())
            continue;
        if (child != reserved) {
            const quarn::core::matrix4& absolute = child->getAbsoluteTransformation();
            const bool identity = absolute.getDefinitelyIdentityMatrix();
            quarn::core::matrix4 toLocal(quarn::core::matrix4::EM4CONST_NOTHING);
            // An identity transformation needs no inverse, and toLocal then stays unset, so it
            // must not be applied. When the inverse fails only this child's box is passed over;
            // its children are still walked.
            if (identity || absolute.getInverse(toLocal))
                for (size_t r = 0; r < rays.size(); ++r) {
                    line3df local = rays[r];
                    if (!identity) {
                        toLocal.transformVect(local.start);
                        toLocal.transformVect(local.end);
                    }
                    float distance = 0.f;
                    // The comparison is strict, so of two equally distant nodes the one met first
                    // stays.
                    if (CSelectionPicker::HitDistance(child->getBoundingBox(), local, distance) &&
                        distance < hits[r].distance)
                        hits[r] = SNodeHit{distance, child};
                }
        }
        pickNodes(child, rays, hits, includeHidden, reserved);
    }
}
} // namespace

void CSelectionPicker::PickedNodeBB(quarn::scene::ISceneNode* node, const line3df& ray, float& bestDistance,
                                    quarn::scene::ISceneNode*& bestNode, bool includeHidden,
                                    const quarn::scene::ISceneNode* reserved) {
    // Seeding with the caller's best lets several calls in a row narrow down to one nearest node.
    std::vector<SNodeHit> hits(1, SNodeHit{bestDistance, bestNode});
    pickNodes(node, std::vector<line3df>(1, ray), hits, includeHidden, reserved);
    bestDistance = hits[0].distance;
    bestNode = hits[0].node;
}

void CSelectionPicker::RefreshTransforms(quarn::scene::ISceneNode* node) {
    std::vector<quarn::scene::ISceneNode*> chain;
    for (quarn::scene::ISceneNode* n = node->getParent(); n; n = n->getParent())
        chain.push_back(n);
    // The chain was gathered from the parent upwards, so it is run backwards: a node's absolute
    // transformation builds on its parent's, which must be current first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->updateAbsolutePosition(false);
    node->updateAbsolutePosition(true);
}

int CSelectionPicker::Pick(const std::vector<SCandidate>& candidates, const std::vector<line3df>& rays) {
    int best = -1;
    int bestPriority = -1;
    float bestDistance = std::numeric_limits<float>::max();
    std::vector<SNodeHit> hits;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const SCandidate& c = candidates[i];
        // Each ray's nearest node from a fresh start, then ranked ray by ray.
        if (c.root) {
            // A node left null marks a ray that missed this candidate; hits carried over from the
            // previous candidate would be credited to this one.
            hits.assign(rays.size(), SNodeHit{std::numeric_limits<float>::max(), nullptr});
            pickNodes(c.root, rays, hits, c.includeHidden, c.reserved);
        }
        for (size_t r = 0; r < rays.size(); ++r) {
            float distance = 0.f;
            if (c.root) {
                if (!hits[r].node)
                    continue;
                distance = hits[r].distance;
            } else if (!HitDistance(c.box, rays[r], distance)) {
                continue;
            }
            if (c.priority > bestPriority || distance < bestDistance) {
                best = int(i);
                bestPriority = c.priority;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void CSelectionPicker::MarkerSize(float radius, int& uvIndex, float& size) {
    int k = 1;
    // A tie keeps the smaller radius: 300 is 100 away from both 200 and 400, so k stays 3 and
    // uvIndex becomes 4.
    for (int i = 2; i < 8; ++i)
        if (std::fabs(s_selNodesRadius[i] - radius) < std::fabs(s_selNodesRadius[k] - radius))
            k = i;
    // Only the lowest ring has a minimum size: radius 60 is drawn at 100, while 170 picks the 150
    // ring and keeps 170.
    size = k == 1 && radius < 100.f ? 100.f : radius;
    uvIndex = k + 1;
}

int CSelectionPicker::BlinkAlpha(int elapsedMs, int ownAlpha) {
    // A start up to 1.5 s ahead of the clock blinks as well.
    const int t = std::abs(elapsedMs);
    if (t >= BLINK_MS)
        return ownAlpha;
    const double pi = 3.14159265358979323846;
    // The cosine's absolute value repeats every 375 ms: 255 at 0, 127 at 125 ms, and 255 again at
    // 375 ms.
    return int(255.0 * std::fabs(std::cos(double(t) * 4.0 * pi / BLINK_MS)));
}
