#pragma once

// The blended textured renderer the game's particles draw with, as the
// built-in effects file would give it, from GLSL texts through the driver's
// public shader manager; the vertex colour alone shows, so no texture is
// needed. Header only, like Builtin2DEffects.h: install it with the
// renderer manager's setEffectBuilder.

#include "support/RendererMaker.h"

#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <cstring>

namespace kvtest {

// A renderer that shows the vertex colour alone, from GLSL texts, with the
// render state given.
inline quarn::u16 makeVertexColourRenderer(quarn::video::IVideoDriver* driver, const char* effectName,
                                           const quarn::video::detail::renderpass::SRenderState& state) {
    using namespace quarn::video;
    boost::intrusive_ptr<IShader> shader = driver->getShaderManager()->createShaderFromSources(
        effectName,
        "attribute vec3 position;\n"
        "attribute vec4 color;\n"
        "uniform mat4 WorldViewProjectionMatrix;\n"
        "varying vec4 vColor;\n"
        "void main() { vColor = color; gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n",
        "precision mediump float;\n"
        "varying vec4 vColor;\n"
        "void main() { gl_FragColor = vColor; }\n");
    if (!shader)
        return CMaterialRendererManager::InvalidId;
    return makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                       {{"Main", {{shader, state, {}}}}});
}

// The usual alpha blend.
inline quarn::video::detail::renderpass::SRenderState alphaBlendState() {
    using namespace quarn::video;
    detail::renderpass::SRenderState state;
    state.setFlag(detail::renderpass::SRenderState::BlendEnable, true);
    state.set(detail::renderpass::SRenderState::BlendFactorSrc, EBF_SRC_ALPHA);
    state.set(detail::renderpass::SRenderState::BlendFactorDest, EBF_ONE_MINUS_SRC_ALPHA);
    return state;
}

inline quarn::u16 buildVertexColourBlend(void*, quarn::video::IVideoDriver* driver, const char* effectName) {
    using namespace quarn::video;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    if (std::strcmp(effectName, names[EMT_UNLIT_TEXTURED_BLEND]) != 0)
        return CMaterialRendererManager::InvalidId;
    return makeVertexColourRenderer(driver, effectName, alphaBlendState());
}

// The unlit vertex-colour renderers the coloured geometry nodes draw with,
// opaque and blended.
inline quarn::u16 buildUnlitVertexColour(void*, quarn::video::IVideoDriver* driver, const char* effectName) {
    using namespace quarn::video;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const bool blend = std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED_BLEND]) == 0;
    if (!blend && std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED]) != 0)
        return CMaterialRendererManager::InvalidId;
    return makeVertexColourRenderer(driver, effectName, blend ? alphaBlendState() : detail::renderpass::SRenderState());
}

} // namespace kvtest
