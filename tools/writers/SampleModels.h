#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// Placeholder models as binary Collada databases: one box, its texture and
// one material of the shared model effect, in a visual scene of one node.
// The effect "model" has the techniques the game switches between
// ("opaque", "transparent", "additive") and the parameters it sets
// ("DiffuseColor" and the texture "DiffuseTexture"); its GL ES 2 passes
// name MODEL_VERTEX_SHADER and MODEL_FRAGMENT_SHADER, which
// sampleModelShaders() gives.
struct SSampleModel {
    std::string id;        // the node's id and name
    std::string texture;   // the image's file name ("tank.tga")
    float size[3] = {100, 100, 100}; // the box, standing on z = base
    uint32_t colour = 0xFFFFFFFF;    // DiffuseColor, 0xAARRGGBB
    float base = 0.f;
    // Seen from inside too (no face culling), as a sky around the viewer is;
    // its effect is then "sky" instead of "model".
    bool twoSided = false;
    // A unit's skinned body: the box's lower corners follow the joint
    // "base", its upper ones the joint "top" (both at the node's origin,
    // neither turned), and the clips of SAMPLE_UNIT_CLIPS move "top": idle
    // breathes down and up, walk sways along x, attack lunges along y, death
    // sinks the top onto the base; the attack and the death start their
    // effects (SAMPLE_ATTACK_EVENT, SAMPLE_DEATH_EVENT).
    bool animated = false;
};

struct SSampleClip {
    const char* name;
    int start, end; // ms
};
// The clips of an animated model, in library order.
extern const SSampleClip SAMPLE_UNIT_CLIPS[4];
// The events an animated model's clips fire: the attack's 100 ms in, the
// death's at its start.
extern const char* const SAMPLE_ATTACK_EVENT; // "effect:muzzle_flash"
extern const char* const SAMPLE_DEATH_EVENT;  // "effect:explosion"

extern const char* const MODEL_VERTEX_SHADER;
extern const char* const MODEL_FRAGMENT_SHADER;

std::vector<unsigned char> buildSampleModel(const SSampleModel& model);
// The material "transparent" of the model effect (the same techniques and
// parameters, blended, on the "transparent" technique), no scene: what the
// game adds to an object to fade it.
std::vector<unsigned char> buildTransparencyMaterial();
// Shader file name and text, in a fixed order.
std::vector<std::pair<std::string, std::string> > sampleModelShaders();

// A texture of the models: a width x height RGBA 8888 PVR file with every
// mip level, the texel (x, y) of level 0 from texel(x, y) (0xAARRGGBB) and
// each further level the mean of the four texels below it.
std::vector<unsigned char> makeMippedPvr(int width, int height, uint32_t (*texel)(int x, int y, void* context),
                                         void* context);

} // namespace kvwriters
