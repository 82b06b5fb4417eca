#include "writers/DefaultEffectsWriter.h"

#include "writers/ColladaDbWriter.h"

namespace kvwriters {
namespace {

const char* const VertexFile = "unlit2d.vsh";
const char* const ColourFile = "unlit2d_colour.fsh";
const char* const TexturedFile = "unlit2d_textured.fsh";

// Position in screen space through the driver's 2D projection, colour per
// corner, one texture coordinate set.
const char* const VertexText = "attribute vec3 position;\n"
                               "attribute vec2 texcoord0;\n"
                               "attribute vec4 color;\n"
                               "uniform mat4 WorldViewProjectionMatrix;\n"
                               "varying vec2 vTexcoord;\n"
                               "varying vec4 vColour;\n"
                               "void main() {\n"
                               "  vTexcoord = texcoord0;\n"
                               "  vColour = color;\n"
                               "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0);\n"
                               "}\n";

const char* const ColourText = "precision mediump float;\n"
                               "varying vec4 vColour;\n"
                               "void main() { gl_FragColor = vColour; }\n";

const char* const TexturedText = "precision mediump float;\n"
                                 "uniform sampler2D texture0;\n"
                                 "varying vec2 vTexcoord;\n"
                                 "varying vec4 vColour;\n"
                                 "void main() { gl_FragColor = texture2D(texture0, vTexcoord) * vColour; }\n";

struct SBuiltIn {
    const char* name;
    bool textured;
    bool blend;
};

// The material types the 2D driver and the fonts draw with, and the one the
// driver commits textures with.
const SBuiltIn BuiltIns[] = {
    {"Unlit Non Textured No Depth", false, false},
    {"Unlit Non Textured Blend No Depth", false, true},
    {"Unlit Textured Blend No Depth", true, true},
    {"Unlit Textured Blend Texture Alpha No Culling", true, true},
    {"Unlit Textured Blend Texture Alpha No Culling No Depth", true, true},
    {"Unlit Textured No Depth", true, false},
    // Drawn as one point with a 2D texture as its first parameter, so the
    // driver uploads the texture before its first real use.
    {"Force Commit Texture", true, false},
};

SEffectDescription effectOf(const SBuiltIn& builtIn) {
    SEffectDescription effect;
    effect.id = builtIn.name;
    SEffectPass pass;
    pass.state.depthTest = false;
    pass.state.depthWrite = false;
    pass.state.cull = false;
    if (builtIn.blend) {
        // Source alpha over one minus source alpha.
        pass.state.blend = true;
        pass.state.blendSource = 4;
        pass.state.blendDestination = 5;
    }
    effect.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"default", {pass}}};
    pass.vertexShader = VertexFile;
    pass.fragmentShader = builtIn.textured ? TexturedFile : ColourFile;
    effect.profiles[SEffectDescription::GLES2].techniques = {{"default", {pass}}};
    return effect;
}

} // namespace

const std::vector<std::string>& defaultEffectNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const SBuiltIn& b : BuiltIns)
            out.push_back(b.name);
        return out;
    }();
    return names;
}

SDefaultEffects buildDefaultEffects() {
    std::vector<SEffectDescription> effects;
    for (const SBuiltIn& b : BuiltIns)
        effects.push_back(effectOf(b));
    ColladaDbWriter db;
    writeEffects(db, effects);
    SDefaultEffects out;
    out.database = db.build();
    out.shaders = {{VertexFile, VertexText}, {ColourFile, ColourText}, {TexturedFile, TexturedText}};
    return out;
}

} // namespace kvwriters
