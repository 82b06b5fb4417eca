#pragma once

#include "Gameplay/AI/AI_Action.h"

#include <vector>

// Trains a fixed sequence of unit templates, front first, each as soon as a
// producer is idle and free and the player can pay; then it hands over to
// random production and ends. Made only when a game is loaded.
class AI_ActionBuildUnitPattern : public AI_Action {
public:
    // A saved pattern holds at most this many templates.
    enum { MAX_SAVED_TEMPLATES = 1024 };

    int GetType() const override { return AI_ACTION_BUILD_UNIT_PATTERN; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    std::vector<int> m_pattern;
};
