/*
 * Builds an entity's level template by setting default values in its records through field
 * indices; ForEntity then overwrites the few values a live entity supplies.
 */
#include "Gameplay/Core/Components/CTemplateNONE.h"

#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"

CTemplateNONE::CTemplateNONE()
    : base(ECT_BASE), mesh(ECT_MESH), animated(ECT_ANIMATED), entityProps(ECT_ENTITY_PROPS) {
    using namespace ComponentField;
    // The scale takes three consecutive fields starting at BASE_SCALE, one per axis, as the
    // position does from BASE_POSITION.
    for (int axis = 0; axis < 3; ++axis)
        base.SetFloat(BASE_SCALE + axis, 1.0f);
    base.SetBool(BASE_VISIBLE, true);
    entityProps.SetFloat(ENTITY_HEALTH, 100.0f);
}

CTemplateNONE CTemplateNONE::ForEntity(int objectId, const quarn::core::vector3df& position, int playerId,
                                       int uniqueId) {
    using namespace ComponentField;
    // Starting from the defaults keeps scale 1, the visible flag and health 100 for the new
    // object.
    CTemplateNONE made;
    made.base.SetInt(BASE_ID, objectId);
    made.base.SetFloat(BASE_POSITION, position.X);
    made.base.SetFloat(BASE_POSITION + 1, position.Y);
    made.base.SetFloat(BASE_POSITION + 2, position.Z);
    made.entityProps.SetInt(ENTITY_PLAYER, playerId);
    made.uniqueId = uniqueId;
    return made;
}

int CTemplateNONE::GetPlayerId() const { return entityProps.GetInt(ComponentField::ENTITY_PLAYER); }

int CTemplateNONE::GetObjectId() const { return base.GetInt(ComponentField::BASE_ID); }
