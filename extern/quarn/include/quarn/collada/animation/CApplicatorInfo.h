#pragma once

namespace quarn {
namespace collada {

// What an animator knows about one bound target beyond its address, passed
// through every apply operation of a track. Scene-node tracks ignore it;
// material tracks read the parameter id of CMaterialApplicatorInfo. An
// animator keeps its own copy (clone) and deletes it with the binding.
class CApplicatorInfo {
public:
    virtual ~CApplicatorInfo() {}
    // A new copy of the same kind, owned by the caller.
    virtual CApplicatorInfo* clone() const { return new CApplicatorInfo(*this); }
};

} // namespace collada
} // namespace quarn
