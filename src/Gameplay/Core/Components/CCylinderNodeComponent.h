#pragma once

#include "Gameplay/Core/Components/CGeometryNodeComponent.h"

class ICylinderNode;

// A level object whose body is a procedural cylinder (type 18). The node is
// made once (Init), and set up again from the record and the owner's
// current placement on every ReInit.
class CCylinderNodeComponent : public CGeometryNodeComponent {
public:
    // With an owner and a host, makes a cylinder node the owner's node.
    CCylinderNodeComponent(CGameObject* owner, const CComponentTemplate* record);
    void Init() override;
    void ReInit() override;

private:
    ICylinderNode* m_cylinder = nullptr;
};
