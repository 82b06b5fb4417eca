#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

class CGlobalMaterialParameterManager;
class CMaterial;

// What material renderers and materials need of the video driver that draws
// them: the global parameters their passes bind, word of a material going
// away (the driver keeps plain pointers to its current and last committed
// material), and the active technique maps. The video driver implements it;
// renderers keep a plain pointer and may have none.
class IMaterialServices {
public:
    // The manager that holds the global parameters passes bind (never null).
    virtual CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() = 0;
    // Called by a material's destructor, before it releases anything.
    virtual void onMaterialDestroyed(const CMaterial* material) = 0;
    // The technique map that applies to the renderer with that id for a
    // material's map index (indexed by technique), or null while no technique
    // map is active for it.
    virtual const u8* getTechniqueMap(u16 rendererId, u8 mapIndex) const = 0;

protected:
    ~IMaterialServices() {}
};

} // namespace video
} // namespace quarn
