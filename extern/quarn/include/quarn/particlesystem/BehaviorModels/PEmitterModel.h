#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/PDBox.h"
#include "quarn/particlesystem/PDCylinder.h"
#include "quarn/particlesystem/PDSphere.h"
#include "quarn/particlesystem/PDomain.h"

#include <memory>

namespace quarn {
namespace ps {

// Where new particles appear: a point drawn from one domain built at init
// from EmitterType and the three extents (a box of Width x Height x
// RadiusLength, a ball of radius RadiusLength, or a cylinder along y of
// height Height and radius RadiusLength, each centred on the origin), placed
// by the system's world matrix once per batch of births unless the system
// works in local space. The shapes reset before they are placed, so they
// follow the node without drift; particles already born stay where they
// are.
//
// An EmitterType other than 0 to 2 leaves the model without a domain
// (logged at init): its particles are then born at the node itself (the
// world matrix's translation, the origin in local space or without one).
template <class P>
class PEmitterModel : public virtual IParticleContext<P> {
public:
    // The types are the type codes of the shapes they build.
    enum E_EMITTER_TYPE {
        EET_BOX = PDomain::EDT_BOX,
        EET_SPHERE = PDomain::EDT_SPHERE,
        EET_CYLINDER = PDomain::EDT_CYLINDER
    };

    PEmitterModel()
        : m_domain(new PDBox(core::vector3df(-1.0f, -1.0f, -1.0f), core::vector3df(1.0f, 1.0f, 1.0f))),
          m_emitterType(EET_BOX), m_radiusLength(2.0f), m_width(2.0f), m_height(2.0f) {
        this->registerPParameter(m_emitterType, "EmitterType");
        this->registerPParameter(m_radiusLength, "RadiusLength");
        this->registerPParameter(m_width, "Width");
        this->registerPParameter(m_height, "Height");
    }

    void initPEmitterModel() override {
        m_domain.reset();
        switch (m_emitterType) {
        case EET_BOX:
            m_domain.reset(new PDBox(m_width, m_height, m_radiusLength));
            break;
        case EET_SPHERE:
            m_domain.reset(new PDSphere(core::vector3df(0.0f, 0.0f, 0.0f), m_radiusLength, 0.0f));
            break;
        case EET_CYLINDER:
            m_domain.reset(new PDCylinder(m_height, m_radiusLength));
            break;
        default:
            os::Printer::logf(ELL_ERROR,
                              "particle system: emitter type %d is not a box (0), sphere (1) or cylinder (2), "
                              "particles are born at the emitter",
                              m_emitterType);
            break;
        }
    }

    void initPPosition(u32 first, u32 last) override {
        if (first >= last)
            return;
        PSRandom& random = this->getPRand();
        const core::matrix4* world = this->m_localSpace ? nullptr : this->getWorldMatrixPtr();
        if (!m_domain) {
            const core::vector3df origin = world ? world->getTranslation() : core::vector3df(0.0f, 0.0f, 0.0f);
            for (u32 i = first; i < last; ++i)
                this->m_particles[i].Position = origin;
            return;
        }
        if (world)
            m_domain->transform(*world);
        for (u32 i = first; i < last; ++i)
            this->m_particles[i].Position = m_domain->generate(random);
    }

    // The current domain, null for an unknown EmitterType.
    const PDomain* getDomain() const { return m_domain.get(); }

private:
    std::unique_ptr<PDomain> m_domain;
    s32 m_emitterType;
    f32 m_radiusLength;
    f32 m_width;
    f32 m_height;
};

} // namespace ps
} // namespace quarn
