#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"

#include "quarn/core/vector3d.h"

// The plain level template of an entity: what the scene object of an entity
// is built from (its base, mesh and animation records) and what the entity
// is made of (its properties and the unique id of its unit template). The
// level loader fills one per entity record; the match makes its own when an
// entity needs a scene object.
class CTemplateNONE {
public:
    // Base: id 0, at the origin, unturned, scale (1, 1, 1), visible; every
    // other record empty; health 100, player 0, unique id 0.
    CTemplateNONE();

    // The template of a scene object for a live entity: its id, position
    // and player, no turn.
    static CTemplateNONE ForEntity(int objectId, const quarn::core::vector3df& position, int playerId, int uniqueId);

    int GetObjectId() const;
    int GetPlayerId() const;

    CComponentTemplate base;
    CComponentTemplate mesh;
    CComponentTemplate animated;
    // Health in percent and the owning player.
    CComponentTemplate entityProps;
    int uniqueId = 0;
};
