#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The mining order of a "Megamite_unit": it lies below the walk to its site
// (the base point) and runs once the walk ends. Close enough to the site,
// the unit settles there as a "Megamite" bound to the mineral field and the
// energy source under it; a walk that stopped short just ends the order.
class ActionGoMine : public Action {
public:
    // The unit settles when it stands strictly closer than this to the site
    // along both axes (world units).
    enum { SETTLE_REACH = 40 };

    ActionGoMine() {}
    explicit ActionGoMine(const quarn::core::vector2df& site) { m_point = site; }

    int GetType() const override { return ACTION_GO_MINE; }
    // Settles or gives up; finished either way.
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }
};
