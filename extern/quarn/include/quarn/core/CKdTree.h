#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"

#include <memory>
#include <queue>
#include <vector>

namespace quarn {
namespace core {

// A kd-tree of fixed depth whose splitting planes halve the space (not the
// data): entries are kept in the leaves only, the axis cycles x, y, z from
// the root, and an entry whose centre lies on a plane goes right. Nodes come
// from a pool in blocks of 32 that goes with the tree. TEntry is compared
// with ==, and the tree measures it with the overloads
//   f32 distanceKdTree(const TEntry&, const aabbox3df&)   centre to box centre
//   f32 distanceKdTree(const TEntry&, const TEntry&)      centre to centre
//   f32 distanceKdTree(const TEntry&, f32 value, s8 axis) along one axis
//   bool lessThanPlane(const TEntry&, f32 value, s8 axis) centre below value
// (all squared distances), found where TEntry is declared.
template <class TEntry>
class CKdTree {
public:
    struct SKdNode {
        std::vector<TEntry> entries;
        f32 split = 0.0f;
        SKdNode* left = nullptr;
        SKdNode* right = nullptr;
        s8 axis = 0;
    };

    // An element of the k-nearest search's max-heap.
    struct SKdDistance {
        f32 distance;
        const TEntry* entry;
        bool operator<(const SKdDistance& other) const { return distance < other.distance; }
    };

    CKdTree(u32 depth, const aabbox3df& bounds) : m_depth(depth), m_bounds(bounds), m_elementCount(0) {
        m_root.axis = 0;
        m_root.split = midpoint(bounds, 0);
    }

    CKdTree(const CKdTree&) = delete;
    CKdTree& operator=(const CKdTree&) = delete;

    void add(const TEntry& entry) { addElemInternal(entry, m_root, m_depth, m_bounds); }
    // Removes every entry equal to entry from the leaf it would go to; the
    // number removed.
    u32 remove(const TEntry& entry) { return removeElemInternal(entry, m_root); }

    // The entry whose centre is farthest from the centre of the bounds: left
    // subtrees before right ones, a leaf's entries in order, a later entry
    // winning only when strictly farther. False when the tree is empty.
    bool findFarthest(TEntry& out) const {
        const TEntry* best = nullptr;
        f32 bestDistance = -1.0f;
        findFarthestElemInternal(best, bestDistance, m_root);
        if (!best)
            return false;
        out = *best;
        return true;
    }

    // Up to k entries nearest to query, farthest first. Equal distances do
    // not replace an entry already held, so the first met stays.
    void findKNearest(u32 k, const TEntry& query, std::vector<TEntry>& out) const {
        out.clear();
        if (k == 0)
            return;
        SSearch search{std::priority_queue<SKdDistance>(), k, 0.0f};
        findKNearestElemsInternal(search, query, m_root);
        while (!search.heap.empty()) {
            out.push_back(*search.heap.top().entry);
            search.heap.pop();
        }
    }

    u32 size() const { return m_elementCount; }
    u32 getDepth() const { return m_depth; }
    const aabbox3df& getBounds() const { return m_bounds; }
    const SKdNode& getRoot() const { return m_root; }

private:
    static constexpr u32 PoolBlockSize = 32;

    struct SSearch {
        std::priority_queue<SKdDistance> heap;
        u32 freePlaces;
        f32 largest;
    };

    static f32 component(const vector3df& v, s8 axis) { return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z); }
    static void setComponent(vector3df& v, s8 axis, f32 value) {
        if (axis == 0)
            v.X = value;
        else if (axis == 1)
            v.Y = value;
        else
            v.Z = value;
    }
    static f32 midpoint(const aabbox3df& box, s8 axis) {
        return (component(box.MinEdge, axis) + component(box.MaxEdge, axis)) * 0.5f;
    }

    SKdNode* newNode() {
        if (m_blocks.empty() || m_usedInBlock == PoolBlockSize) {
            m_blocks.emplace_back(new SKdNode[PoolBlockSize]);
            m_usedInBlock = 0;
        }
        return &m_blocks.back()[m_usedInBlock++];
    }

    SKdNode* childFor(SKdNode& node, bool left, const aabbox3df& space, aabbox3df& childSpace) {
        childSpace = space;
        if (left)
            setComponent(childSpace.MaxEdge, node.axis, node.split);
        else
            setComponent(childSpace.MinEdge, node.axis, node.split);
        SKdNode*& child = left ? node.left : node.right;
        if (!child) {
            child = newNode();
            child->axis = static_cast<s8>((node.axis + 1) % 3);
            child->split = midpoint(space, child->axis);
        }
        return child;
    }

    void addElemInternal(const TEntry& entry, SKdNode& node, u32 remainingDepth, const aabbox3df& space) {
        if (remainingDepth == 0) {
            node.entries.push_back(entry);
            ++m_elementCount;
            return;
        }
        const bool left = lessThanPlane(entry, node.split, node.axis);
        aabbox3df childSpace;
        SKdNode* child = childFor(node, left, space, childSpace);
        addElemInternal(entry, *child, remainingDepth - 1, childSpace);
    }

    u32 removeElemInternal(const TEntry& entry, SKdNode& node) {
        SKdNode* child = lessThanPlane(entry, node.split, node.axis) ? node.left : node.right;
        if (child)
            return removeElemInternal(entry, *child);
        u32 removed = 0;
        for (size_t i = 0; i < node.entries.size();) {
            if (node.entries[i] == entry) {
                node.entries.erase(node.entries.begin() + static_cast<std::ptrdiff_t>(i));
                ++removed;
            } else {
                ++i;
            }
        }
        m_elementCount -= removed;
        return removed;
    }

    void findFarthestElemInternal(const TEntry*& best, f32& bestDistance, const SKdNode& node) const {
        if (node.left)
            findFarthestElemInternal(best, bestDistance, *node.left);
        if (node.right)
            findFarthestElemInternal(best, bestDistance, *node.right);
        for (const TEntry& entry : node.entries) {
            const f32 d = distanceKdTree(entry, m_bounds);
            if (d > bestDistance) {
                bestDistance = d;
                best = &entry;
            }
        }
    }

    void findKNearestElemsInternal(SSearch& search, const TEntry& query, const SKdNode& node) const {
        if (node.left || node.right) {
            const bool queryLeft = lessThanPlane(query, node.split, node.axis);
            const SKdNode* nearSide = queryLeft ? node.left : node.right;
            const SKdNode* farSide = queryLeft ? node.right : node.left;
            if (nearSide)
                findKNearestElemsInternal(search, query, *nearSide);
            if (farSide &&
                (search.freePlaces > 0 || search.largest > distanceKdTree(query, node.split, node.axis)))
                findKNearestElemsInternal(search, query, *farSide);
        }
        for (const TEntry& entry : node.entries) {
            const f32 d = distanceKdTree(entry, query);
            if (search.freePlaces == 0) {
                if (!(d < search.heap.top().distance))
                    continue;
                search.heap.pop();
                ++search.freePlaces;
                search.largest = search.heap.empty() ? 0.0f : search.heap.top().distance;
            }
            search.heap.push(SKdDistance{d, &entry});
            if (d > search.largest)
                search.largest = d;
            --search.freePlaces;
        }
    }

    SKdNode m_root;
    std::vector<std::unique_ptr<SKdNode[]> > m_blocks;
    u32 m_usedInBlock = 0;
    u32 m_depth;
    aabbox3df m_bounds;
    u32 m_elementCount;
};

} // namespace core
} // namespace quarn
