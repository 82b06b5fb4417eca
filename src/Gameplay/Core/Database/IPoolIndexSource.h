#pragma once

// The level's pools of reusable scene objects, as the database needs them:
// effect templates store the pool of their scene object.
class IPoolIndexSource {
public:
    virtual ~IPoolIndexSource() {}

    // The pool index of a scene object id.
    virtual int GetPoolIndexForObject(int objectId) = 0;
};
