/*
 * Creates a plane node through the host on construction, and gives it size, colour, face type and
 * placement in Init.
 */
#include "Gameplay/Core/Components/CPlaneNodeComponent.h"

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGeometryNodes.h"

namespace {
// The size fills slots 0 and 1, so the face type starts at 2.
enum { SIZE = 0, FACE_TYPE = 2, COLOUR = 3 };
} // namespace

CPlaneNodeComponent::CPlaneNodeComponent(CGameObject* owner, const CComponentTemplate* record)
    : CGeometryNodeComponent(ECT_BUILTIN_PLANE, owner, record) {
    IGameObjectHost* host = CGameObject::GetHost();
    if (!owner || !host)
        return;
    m_plane = host->CreatePlaneNode();
    Adopt(m_plane);
}

void CPlaneNodeComponent::Init() {
    const CComponentTemplate* record = GetTemplate();
    // A node still held by the owner also means m_plane is set, since both are the same adopted
    // node.
    if (!Node() || !record)
        return;
    m_plane->Init();
    m_plane->ChangeSize(quarn::core::vector2df(record->GetFloat(SIZE), record->GetFloat(SIZE + 1)));
    m_plane->ChangeColor(record->GetSColor(COLOUR));
    m_plane->SetFaceType(record->GetInt(FACE_TYPE));
    PlaceNode();
}
