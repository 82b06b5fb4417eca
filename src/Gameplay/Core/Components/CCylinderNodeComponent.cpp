/*
 * Turns a component record into a procedural cylinder in the scene. The constructor gets the node
 * from the host and hands it to the geometry base class; Init runs the node's own set-up once,
 * then ReInit copies the record's fields onto it. A changed record or placement therefore needs
 * only another ReInit.
 */
#include "Gameplay/Core/Components/CCylinderNodeComponent.h"

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGeometryNodes.h"

namespace {
// Field positions in the record, passed straight to the template's getters, so they have to follow
// the order of the type's layout.
enum {
    RADIUS = 0,
    HEIGHT = 1,
    CLOSED = 2,
    TOP_TYPE = 3,
    TOP_COLOUR = 4,
    BOTTOM_TYPE = 5,
    BOTTOM_COLOUR = 6,
    SECTORS = 7,
    SECTORS_DRAWN = 8,
    SECTORS_TYPE = 9,
    EVEN_COLOUR = 10,
    ODD_COLOUR = 11
};

} // namespace

CCylinderNodeComponent::CCylinderNodeComponent(CGameObject* owner, const CComponentTemplate* record)
    : CGeometryNodeComponent(ECT_BUILTIN_CYLINDER, owner, record) {
    // Without an owner or a host m_cylinder stays null, which is why the other methods test Node()
    // before using it.
    IGameObjectHost* host = CGameObject::GetHost();
    if (!owner || !host)
        return;
    m_cylinder = host->CreateCylinderNode();
    Adopt(m_cylinder);
}

void CCylinderNodeComponent::Init() {
    if (!m_initialised && Node())
        m_cylinder->Init();
    ReInit();
    m_initialised = true;
}

void CCylinderNodeComponent::ReInit() {
    const CComponentTemplate* record = GetTemplate();
    if (!Node() || !record)
        return;
    m_cylinder->ChangeTopColor(record->GetSColor(TOP_COLOUR));
    m_cylinder->ChangeBottomColor(record->GetSColor(BOTTOM_COLOUR));
    m_cylinder->ChangeEvenFacesColor(record->GetSColor(EVEN_COLOUR));
    m_cylinder->ChangeOddFacesColor(record->GetSColor(ODD_COLOUR));
    m_cylinder->SetTopFaceType(record->GetInt(TOP_TYPE));
    m_cylinder->SetBottomFaceType(record->GetInt(BOTTOM_TYPE));
    m_cylinder->SetSectorsFaceType(record->GetInt(SECTORS_TYPE));
    m_cylinder->EnableClosed(record->GetBool(CLOSED));
    // The count first: the node clamps the number drawn to it.
    m_cylinder->ChangeNoSectors(record->GetInt(SECTORS));
    m_cylinder->SetNoSectorsEnabled(record->GetInt(SECTORS_DRAWN));
    m_cylinder->ChangeRadius(record->GetFloat(RADIUS));
    m_cylinder->ChangeHeight(record->GetFloat(HEIGHT));
    PlaceNode();
}
