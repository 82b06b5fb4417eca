#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// "PostEffect.bdae" with the eleven full-screen effects ("Null", "Photo",
// "Bloom", "BloomHD", "Filter", "Flash", "Lens", "DepthOfField",
// "RadialBlur", "ShockWave"; "Null" once more is looked up by name), each
// declaring the shader parameters the stage feeds it and "texture0", their
// GLSL files, and the lens's normal map "sphere_normal.tga".
std::vector<std::pair<std::string, std::vector<unsigned char>>> SamplePostEffectFiles();

} // namespace kvwriters
