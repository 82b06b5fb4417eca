#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// The built-in material effects: a Collada database holding one effect per
// built-in 2D material type, named as the type ("Unlit Non Textured Blend
// No Depth", ...), each with a null-driver and a GL ES 2 technique, and the
// GLSL files the GL ES 2 passes name. The passes test no depth; the
// textured ones sample the one texture the 2D driver sets.
struct SDefaultEffects {
    std::vector<unsigned char> database;
    // Shader file name and text, in a fixed order.
    std::vector<std::pair<std::string, std::string> > shaders;
};

// The effect names written, in database order.
const std::vector<std::string>& defaultEffectNames();

SDefaultEffects buildDefaultEffects();

} // namespace kvwriters
