#pragma once

#include "quarn/collada/animation/CApplicatorInfo.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace collada {

// The material parameter a material track writes: its name and the id the
// binding resolved for it (0xFFFF while unresolved, which every material
// setter refuses).
class CMaterialApplicatorInfo : public CApplicatorInfo {
public:
    static constexpr u16 UNRESOLVED = 0xFFFF;

    CMaterialApplicatorInfo() : m_parameterId(UNRESOLVED) {}
    CMaterialApplicatorInfo(const char* name, u16 parameterId) : m_name(name ? name : ""), m_parameterId(parameterId) {}
    CApplicatorInfo* clone() const override { return new CMaterialApplicatorInfo(*this); }

    const core::stringc& getParameterName() const { return m_name; }
    u16 getParameterId() const { return m_parameterId; }
    void setParameterId(u16 id) { m_parameterId = id; }

private:
    core::stringc m_name;
    u16 m_parameterId;
};

} // namespace collada
} // namespace quarn
