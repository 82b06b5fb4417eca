#pragma once

#include "Gameplay/Core/Components/IGameObjectNode.h"

#include <memory>
#include <vector>

// A scene node for level tests: a tree of children it owns, a visible flag
// and the last position it was given. References are counted but the tree
// owner deletes it.
class TestSceneNode : public IGameObjectNode {
public:
    void Grab() override { ++references; }
    void Drop() override { --references; }
    void SetID(int) override {}
    void SetPosition(const quarn::core::vector3df& p) override { position = p; }
    void SetRotation(const quarn::core::quaternion& r) override { rotation = r; }
    quarn::core::quaternion GetRotation() const override { return rotation; }
    void SetScale(const quarn::core::vector3df&) override {}
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    quarn::core::aabbox3df GetBoundingBox() const override { return quarn::core::aabbox3df(); }
    const char* GetName() const override { return ""; }
    int GetChildCount() const override { return (int)children.size(); }
    IGameObjectNode* GetChild(int index) const override {
        return index >= 0 && index < (int)children.size() ? children[(size_t)index].get() : nullptr;
    }
    IGameObjectNode* FindNode(const char*) override { return nullptr; }
    void SetRenderLayer(int) override {}
    bool IsCulled() const override { return false; }

    TestSceneNode* AddChild() {
        children.emplace_back(new TestSceneNode());
        return children.back().get();
    }

    int references = 0;
    bool visible = true;
    quarn::core::vector3df position;
    quarn::core::quaternion rotation;
    std::vector<std::unique_ptr<TestSceneNode>> children;
};
