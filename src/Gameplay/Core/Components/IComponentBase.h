#pragma once

// One component record held in memory: the template a game object, a level
// template or a marker is made from. Owned by whoever read it (the object
// library for its entries, an object for its private copies).
class IComponentBase {
public:
    virtual ~IComponentBase() {}
    // The E_COMPONENT_TYPE whose layout the record has.
    virtual int GetType() const = 0;
};
