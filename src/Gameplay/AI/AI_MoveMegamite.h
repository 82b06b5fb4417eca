#pragma once

#include "Gameplay/AI/AI_Action.h"

// Race 2 only (other races: the action ends): sends each free mobile
// refinery unit ("Megamite_unit") to the nearest mineral field that has no
// building and no claim, marking both with reservation code 4. The pairs
// it sent are kept in m_units (unit, field, ...), so that a field whose
// unit died on its way, or whose unit's mining order ended short of it, is
// given back (the unit too). It never ends otherwise.
class AI_MoveMegamite : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_MOVE_MEGAMITE; }
    int Run() override;

private:
    // Drops the pairs whose field got its building, and frees the field of
    // a pair whose unit is gone or no longer carries its mining order (the
    // unit as well).
    void ReleaseLostClaims();
};
