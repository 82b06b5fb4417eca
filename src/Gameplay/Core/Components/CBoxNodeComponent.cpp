/*
 * Builds a box node through the host and shapes it from the component's record. The constructor
 * creates the node and hands it to the base class with Adopt; Init later applies size and faces,
 * then places it.
 */
#include "Gameplay/Core/Components/CBoxNodeComponent.h"

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGeometryNodes.h"

namespace {
// Record fields: the size, then per face its type and its colour.
enum { SIZE = 0, FIRST_FACE = 3, FACE_FIELDS = 2, FACES = 6 };
} // namespace

CBoxNodeComponent::CBoxNodeComponent(CGameObject* owner, const CComponentTemplate* record)
    : CGeometryNodeComponent(ECT_BUILTIN_BOX, owner, record) {
    IGameObjectHost* host = CGameObject::GetHost();
    if (!owner || !host)
        return;
    m_box = host->CreateBoxNode();
    Adopt(m_box);
}

void CBoxNodeComponent::Init() {
    const CComponentTemplate* record = GetTemplate();
    // m_box stays null without an owner or host, so this test must come before its first use.
    if (!Node() || !record)
        return;
    m_box->Init();
    m_box->ChangeSize(quarn::core::vector3df(record->GetFloat(SIZE), record->GetFloat(SIZE + 1), record->GetFloat(SIZE + 2)));
    for (int face = 0; face < FACES; ++face) {
        // Face 2 has its type in field 7 and its colour in field 8; the last face ends at field
        // 14.
        const int field = FIRST_FACE + face * FACE_FIELDS;
        m_box->SetFaceType(face, record->GetInt(field));
        m_box->ChangeFaceColor(face, record->GetSColor(field + 1));
    }
    PlaceNode();
}
