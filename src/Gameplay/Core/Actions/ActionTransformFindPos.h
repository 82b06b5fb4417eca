#pragma once

#include "Gameplay/Core/Actions/ActionTransform.h"

class Terrain;

// The landing of a flyer that becomes a ground unit: it first walks (in
// its nested move) to the nearest tile free of entities, then transforms
// as ActionTransform does. A target of -1 ends the order at once; when the
// map has no free tile the unit keeps its form.
class ActionTransformFindPos : public ActionTransform {
public:
    ActionTransformFindPos() : ActionTransformFindPos(0) {}
    explicit ActionTransformFindPos(int targetType) : ActionTransform(targetType) {}

    int GetType() const override { return ACTION_TRANSFORM_FIND_POS; }
    // Sets the transforming flag, reserves the free tile and issues the move.
    void Start() override;
    int Run(quarn::u32 dt) override;
    bool IsInterruptible() const override { return false; }

private:
    // The nearest tile free of entities along the terrain's spiral from the
    // owner's tile, within the map; false when there is none.
    static bool FindFreeTile(const Terrain& terrain, int startX, int startY, int& tileX, int& tileY);
};
