#pragma once

// What the Collada tests share: driver creation parameters over a test's
// file system, a node of a chosen type and box that stands for the mesh node
// kinds, and comparisons within float rounding.

#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <gtest/gtest.h>

namespace colladatest {

using namespace quarn;

// A driver that reaches its files through fs.
inline video::SDriverCreationParameters driverParameters(io::IFileSystem* fs) {
    video::SDriverCreationParameters p;
    p.fileSystem = fs;
    return p;
}

class CBoxNode : public scene::CEmptySceneNode {
public:
    CBoxNode(const core::aabbox3df& box, u32 type) : CEmptySceneNode(-1), m_box(box), m_type(type) {}
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    scene::E_SCENE_NODE_TYPE getType() const override { return static_cast<scene::E_SCENE_NODE_TYPE>(m_type); }

private:
    core::aabbox3df m_box;
    u32 m_type;
};

inline void expectVector(const core::vector3df& v, const core::vector3df& expected, f32 tolerance = 1e-5f) {
    EXPECT_NEAR(v.X, expected.X, tolerance);
    EXPECT_NEAR(v.Y, expected.Y, tolerance);
    EXPECT_NEAR(v.Z, expected.Z, tolerance);
}

inline void expectBox(const core::aabbox3df& box, const core::aabbox3df& expected) {
    expectVector(box.MinEdge, expected.MinEdge);
    expectVector(box.MaxEdge, expected.MaxEdge);
}

// A child added to parent, the building reference given back.
template <class TNode>
TNode* adopt(scene::ISceneNode* parent, TNode* node) {
    parent->addChild(node);
    node->drop();
    return node;
}

} // namespace colladatest
