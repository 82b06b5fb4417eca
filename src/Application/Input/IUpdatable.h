#pragma once

// An object advanced once per frame by the application, in registration order.
class IUpdatable {
public:
    virtual ~IUpdatable() {}

    // One frame step; ms is the frame time in milliseconds.
    virtual void update(float ms) = 0;
};
