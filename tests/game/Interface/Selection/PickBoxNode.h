#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNode.h"

// A scene node that is only a local box: the part of a model that picking
// reads. Made with one reference, the caller's.
class CPickBoxNode : public quarn::scene::ISceneNode {
public:
    explicit CPickBoxNode(const quarn::core::aabbox3df& box,
                          const quarn::core::vector3df& position = quarn::core::vector3df(),
                          const quarn::core::quaternion& rotation = quarn::core::quaternion(),
                          const quarn::core::vector3df& scale = quarn::core::vector3df(1.f, 1.f, 1.f))
        : quarn::scene::ISceneNode(-1, position, rotation, scale), m_box(box) {}
    void render(void*) override {}
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_box; }

    // A child box under parent; the parent keeps it.
    static CPickBoxNode* AddTo(quarn::scene::ISceneNode* parent, const quarn::core::aabbox3df& box,
                               const quarn::core::vector3df& position = quarn::core::vector3df()) {
        CPickBoxNode* node = new CPickBoxNode(box, position);
        parent->addChild(node);
        node->drop();
        return node;
    }

private:
    quarn::core::aabbox3df m_box;
};
