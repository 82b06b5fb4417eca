#pragma once

// Walks of the tree that call out to nodes (animation, registration) visit
// the children from a counted snapshot: a node may detach itself or its
// siblings meanwhile, and the walk skips a child that left its parent.

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

// The children of a node at the moment of the call, each held for the walk.
class CChildSnapshot {
public:
    explicit CChildSnapshot(const ISceneNode::ChildList& children)
        : m_excess(true), m_nodes(children.size()), m_count(m_nodes ? children.size() : 0) {
        if (!m_nodes && !children.empty())
            os::Printer::log("scene node: no scratch memory to walk the children", ELL_ERROR);
        s32 i = 0;
        for (ISceneNode* child : children) {
            if (i == m_count)
                break;
            child->grab();
            m_nodes[i++] = child;
        }
    }
    ~CChildSnapshot() {
        for (s32 i = 0; i < m_count; ++i)
            m_nodes[i]->drop();
    }
    s32 size() const { return m_count; }
    ISceneNode* operator[](s32 i) const { return m_nodes[i]; }

private:
    core::SScopedEnableProcessBufferHeapExcess m_excess;
    core::SScopedProcessArray<ISceneNode*> m_nodes;
    s32 m_count;
};

} // namespace scene
} // namespace quarn
