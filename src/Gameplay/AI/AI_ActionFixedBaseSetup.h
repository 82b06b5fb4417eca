#pragma once

#include "Gameplay/AI/AI_Action.h"

#include "quarn/core/vector3d.h"

#include <vector>

// Remembers the buildings the player starts with (Start) and rebuilds any
// that is gone at its old place, one at a time. It never ends.
class AI_ActionFixedBaseSetup : public AI_Action {
public:
    // A saved game holds at most this many remembered buildings.
    enum { MAX_SAVED_BUILDINGS = 1024 };

    int GetType() const override { return AI_ACTION_FIXED_BASE_SETUP; }
    void Start() override;
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    // One pair per remembered building, of equal length.
    std::vector<int> m_types;
    std::vector<quarn::core::vector3df> m_positions;

private:
    // Whether the remembered building stands there or a worker is building one.
    bool IsSatisfied(int type, const quarn::core::vector3df& position) const;
};
