#pragma once

// An effect builder (the renderer manager's callback) standing in for the
// built-in effects file, for the node types that take built-in textured
// renderers: each type it is given becomes a one-pass renderer whose shader
// has a colour before its texture, so the texture parameter's id is not 0.
// Types it is not given stay missing, as without the file.

#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"

#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace scene {
namespace test {

struct STexturedEffects {
    std::vector<video::E_MATERIAL_TYPE> types;
    u32 built = 0;

    void install(video::IVideoDriver& driver) {
        driver.getMaterialRendererManager()->setEffectBuilder(&STexturedEffects::build, this);
    }

    static u16 build(void* context, video::IVideoDriver* driver, const char* effectName) {
        using namespace video;
        STexturedEffects& self = *static_cast<STexturedEffects*>(context);
        const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
        bool wanted = false;
        for (E_MATERIAL_TYPE type : self.types)
            wanted = wanted || std::strcmp(names[type], effectName) == 0;
        if (!wanted)
            return CMaterialRendererManager::InvalidId;
        IShaderManager* shaders = driver->getShaderManager();
        boost::intrusive_ptr<IShader> shader(
            new kvtest::CFixedShader(shaders->getNextId(), effectName,
                                     {{"uTint", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1},
                                      {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}}));
        shaders->insert(effectName, shader);
        ++self.built;
        return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                                   {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
    }
};

} // namespace test
} // namespace scene
} // namespace quarn
