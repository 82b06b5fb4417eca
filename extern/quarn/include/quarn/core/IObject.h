#pragma once

namespace quarn {

// Empty common base of engine objects: no data, no virtual operations.
class IObject {
public:
    IObject() {}
    ~IObject() {}
};

} // namespace quarn
