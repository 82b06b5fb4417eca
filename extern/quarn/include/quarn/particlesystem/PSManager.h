#pragma once

#include "quarn/core/quarnAlloc.h"
#include "quarn/particlesystem/IParticleSystem.h"

namespace quarn {
namespace ps {

// Composes particle systems. It holds no data; one process-wide instance.
class PSManager {
public:
    static PSManager& getInstance();

    // A new system of the nine models over the record P, owned by the
    // caller and destroyed through the system pointer. The models are
    // mixins over the one shared context: construction runs the context,
    // the system, then the models in the order of the parameters (so the
    // registry holds their parameters in that order, and the first of two
    // equal hashes wins), destruction the reverse. Every field starts at
    // zero before the constructors run.
    template <class P, class Generation, class Size, class Color, class Emitter, class Motion, class Forces,
              class Spin, class Life, class RenderData>
    IParticleSystem<P>* createParticleSystem() const {
        class Mixin : public IParticleSystem<P>,
                      public Generation,
                      public Size,
                      public Color,
                      public Emitter,
                      public Motion,
                      public Forces,
                      public Spin,
                      public Life,
                      public RenderData {};
        return new (__FILE__, __LINE__, "quarn") Mixin();
    }

private:
    PSManager() {}
};

} // namespace ps
} // namespace quarn
