#pragma once

#include "Gameplay/Core/Components/CGeometryNodeComponent.h"

class IBoxNode;

// A level object whose body is a procedural box (type 16): the size and
// the six faces' types and colours of its record.
class CBoxNodeComponent : public CGeometryNodeComponent {
public:
    // With an owner and a host, makes a box node the owner's node.
    CBoxNodeComponent(CGameObject* owner, const CComponentTemplate* record);
    void Init() override;

private:
    IBoxNode* m_box = nullptr;
};
