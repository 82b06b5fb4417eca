#pragma once

// Drives the renderer manager's begin/end protocol from a short description,
// as an effect loader does: techniques of passes, parameters declared up
// front, bindings by shader uniform name. Header only, like
// MaterialFixtures.h: it is compiled into tests that link the video library,
// so the support library stays free of the code under test.

#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/IShader.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace kvtest {

struct SMakerParameter {
    const char* name;
    quarn::video::E_SHADER_PARAMETER_TYPE type;
    quarn::video::E_SHADER_PARAMETER_VALUE_TYPE valueType;
    quarn::u32 arraySize;
};

// A renderer parameter bound to a stage-0 uniform of a pass.
struct SMakerBinding {
    const char* parameter;
    const char* uniform;
};

struct SMakerPass {
    boost::intrusive_ptr<quarn::video::IShader> shader;
    quarn::video::detail::renderpass::SRenderState state;
    std::vector<SMakerBinding> bindings;
};

struct SMakerTechnique {
    const char* name;
    std::vector<SMakerPass> passes;
};

// The id endMaterialRenderer gives; every step's failure is left to the
// manager's own messages, as the protocol lets a maker go on.
inline quarn::u16 makeRendererThroughProtocol(quarn::video::CMaterialRendererManager& manager, const char* name,
                                              const std::vector<SMakerParameter>& parameters,
                                              const std::vector<SMakerTechnique>& techniques, bool keepName = true) {
    using namespace quarn::video;
    manager.beginMaterialRenderer(name, keepName);
    for (const SMakerParameter& p : parameters)
        manager.addParameter(p.name, p.type, p.valueType, p.arraySize);
    for (const SMakerTechnique& t : techniques) {
        if (!manager.beginTechnique(t.name, true))
            continue;
        for (const SMakerPass& pass : t.passes)
            manager.addRenderPass(pass.shader, pass.state);
        // Explicit bindings go in after the technique is closed; what they
        // leave open is bound when the renderer is finished.
        const CMaterialRendererManager::STemporaryID handle = manager.endTechnique(false, 0);
        for (size_t p = 0; p < t.passes.size() && handle; ++p)
            for (const SMakerBinding& b : t.passes[p].bindings) {
                const CMaterialRendererManager::STemporaryID parameter = manager.getParameterID(b.parameter);
                const quarn::u16 index = t.passes[p].shader->getParameterID(b.uniform, ESS_VERTEX);
                if (parameter)
                    manager.bindParameter(parameter, (E_SHADER_PARAMETER_TYPE)manager.getParameterDef(parameter)->type,
                                          handle, (quarn::u8)p, index, ESS_VERTEX);
            }
    }
    return manager.endMaterialRenderer();
}

} // namespace kvtest
