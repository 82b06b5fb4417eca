#pragma once

#include "Gameplay/Core/Components/CRecordComponent.h"

class IGameObjectNode;

// What the box, plane and cylinder components share: the record they build
// their node from (the object's own copy from the level file, or the
// library's), the node they made their owner's when they were constructed
// (the owner holds it; none headless or without an owner), and the copy of
// the owner's placement onto it. A trigger reads the box or cylinder
// record as its area.
class CGeometryNodeComponent : public CRecordComponent {
public:
    void Update(int dt) override { (void)dt; }

protected:
    CGeometryNodeComponent(int type, CGameObject* owner, const CComponentTemplate* record)
        : CRecordComponent(type, owner, record) {}

    // Makes the node the owner's; the component keeps it for Init while the
    // owner still shows it. Drops the creator's reference.
    void Adopt(IGameObjectNode* node);
    // The adopted node while it is still the owner's, else null.
    IGameObjectNode* Node() const;
    // The owner's id, position, scale and rotation onto the node.
    void PlaceNode() const;

private:
    IGameObjectNode* m_node = nullptr;
};
