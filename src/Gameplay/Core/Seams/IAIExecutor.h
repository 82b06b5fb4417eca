#pragma once

// One computer player, owned by the match in the slot of its player id.
class IAIExecutor {
public:
    virtual ~IAIExecutor() {}

    // Runs the computer player's actions once (each tick).
    virtual void Update() = 0;
};
