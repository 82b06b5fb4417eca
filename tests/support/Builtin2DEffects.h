#pragma once

// The built-in 2D renderers (untextured, textured, textured with texture
// alpha; none tests depth), built from GLSL texts through a driver's public
// shader manager, as an effects file would give them. Header only, like
// RendererMaker.h: programs that draw 2D on the GL ES 2 driver install it
// with the renderer manager's setEffectBuilder.

#include "support/RendererMaker.h"

#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <cstring>

namespace kvtest {

inline const char* vertexShader2D() {
    return "attribute vec3 position;\n"
           "attribute vec2 texcoord0;\n"
           "attribute vec4 color;\n"
           "uniform mat4 WorldViewProjectionMatrix;\n"
           "varying vec2 uv;\n"
           "varying vec4 vColor;\n"
           "void main() { uv = texcoord0; vColor = color;\n"
           "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
}

inline const char* fragmentShader2D(bool textured) {
    return textured ? "precision mediump float;\n"
                      "uniform sampler2D diffuseMap;\n"
                      "varying vec2 uv;\n"
                      "varying vec4 vColor;\n"
                      "void main() { gl_FragColor = texture2D(diffuseMap, uv) * vColor; }\n"
                    : "precision mediump float;\n"
                      "varying vec4 vColor;\n"
                      "void main() { gl_FragColor = vColor; }\n";
}

// An effect builder (the renderer manager's callback): 0xFFFF for every
// effect that is not one of the three 2D materials.
inline quarn::u16 build2DEffect(void*, quarn::video::IVideoDriver* driver, const char* effectName) {
    using namespace quarn::video;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const bool untextured = std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH]) == 0;
    if (!untextured && std::strcmp(effectName, names[EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH]) != 0 &&
        std::strcmp(effectName, names[EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH]) != 0)
        return 0xFFFF;
    boost::intrusive_ptr<IShader> shader = driver->getShaderManager()->createShaderFromSources(
        effectName, vertexShader2D(), fragmentShader2D(!untextured));
    if (!shader)
        return 0xFFFF;
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    detail::renderpass::SRenderState noDepth;
    noDepth.setFlag(detail::renderpass::SRenderState::DepthTestEnable, false);
    if (untextured)
        return makeRendererThroughProtocol(manager, effectName, {}, {{"Main", {{shader, noDepth, {}}}}});
    return makeRendererThroughProtocol(manager, effectName, {{"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}},
                                       {{"Main", {{shader, noDepth, {{"tex", "diffuseMap"}}}}}});
}

} // namespace kvtest
