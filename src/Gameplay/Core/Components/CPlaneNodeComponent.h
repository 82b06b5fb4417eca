#pragma once

#include "Gameplay/Core/Components/CGeometryNodeComponent.h"

class IPlaneNode;

// A level object whose body is a procedural plane (type 17): the size,
// face type and colour of its record.
class CPlaneNodeComponent : public CGeometryNodeComponent {
public:
    // With an owner and a host, makes a plane node the owner's node.
    CPlaneNodeComponent(CGameObject* owner, const CComponentTemplate* record);
    void Init() override;

private:
    IPlaneNode* m_plane = nullptr;
};
