/*
 * Generates a flat sample terrain and the files needed to draw it. BuildSampleGround() asks
 * SampleGroundGroupOf() for each tile's ground and from that picks the mesh, the vertex colour and
 * the record's group, whose texture numbers index SAMPLE_GROUND_TEXTURES. SampleGroundFiles()
 * makes the matching textures, shader texts and effect databases. The two halves share no state
 * but must agree: on the order of the textures and on the vertex colour, which is a tint in the
 * single shader and a set of weights in the blend shader.
 */
#include "writers/SampleGround.h"

#include "writers/ColladaDbWriter.h"
#include "writers/ImageFileWriters.h"

#include <algorithm>

namespace kvwriters {

// Indexed by texture number, which differs from the group number: GROUND_ROCK is group 1 but uses
// texture 2, and GROUND_SAND is group 2 but blends textures 0 and 1. The colours below follow the
// same order.
const char* const SAMPLE_GROUND_TEXTURES[3] = {"ground_grass.tga", "ground_sand.tga", "ground_rock.tga"};
const uint32_t SAMPLE_GROUND_COLOURS[3] = {0xFF3C8C3C, 0xFFD2B478, 0xFF787878};
const uint32_t PLACEMENT_FREE_COLOUR = 0xFF20E020;
const uint32_t PLACEMENT_BLOCKED_COLOUR = 0xFFE02020;

namespace {

const float TILE = 200.f;
const uint32_t ShaderTexture = 2;

const char* const SingleVertexFile = "terrain.vsh";
const char* const SingleFragmentFile = "terrain_single.fsh";
const char* const BlendVertexFile = "terrain_blend.vsh";
const char* const BlendFragmentFile = "terrain_blend.fsh";

// The varyings must have the same names and types as in the fragment shader, or the program will
// not link.
const char* const SingleVertexText = "attribute vec3 position;\n"
                                     "attribute vec2 texcoord0;\n"
                                     "attribute vec4 color;\n"
                                     "uniform mat4 WorldViewProjectionMatrix;\n"
                                     "varying vec2 vUv0;\n"
                                     "varying vec4 vColour;\n"
                                     "void main() {\n"
                                     "  vUv0 = texcoord0;\n"
                                     "  vColour = color;\n"
                                     "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0);\n"
                                     "}\n";

// The texture is multiplied by the vertex colour, so the white vertices of grass and rock tiles
// show it unchanged. Alpha is fixed at 1, whatever the texture holds.
const char* const SingleFragmentText = "precision mediump float;\n"
                                       "uniform sampler2D texture0;\n"
                                       "varying vec2 vUv0;\n"
                                       "varying vec4 vColour;\n"
                                       "void main() {\n"
                                       "  gl_FragColor = vec4(texture2D(texture0, vUv0).rgb * vColour.rgb, 1.0);\n"
                                       "}\n";

// Takes one coordinate set per texture and passes the vertex colour on as blend weights instead of
// a tint.
const char* const BlendVertexText = "attribute vec3 position;\n"
                                    "attribute vec2 texcoord0;\n"
                                    "attribute vec2 texcoord1;\n"
                                    "attribute vec2 texcoord2;\n"
                                    "attribute vec2 texcoord3;\n"
                                    "attribute vec4 color;\n"
                                    "uniform mat4 WorldViewProjectionMatrix;\n"
                                    "varying vec2 vUv0;\n"
                                    "varying vec2 vUv1;\n"
                                    "varying vec2 vUv2;\n"
                                    "varying vec2 vUv3;\n"
                                    "varying vec4 vWeights;\n"
                                    "void main() {\n"
                                    "  vUv0 = texcoord0;\n"
                                    "  vUv1 = texcoord1;\n"
                                    "  vUv2 = texcoord2;\n"
                                    "  vUv3 = texcoord3;\n"
                                    "  vWeights = color;\n"
                                    "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0);\n"
                                    "}\n";

// The vertex colour's four channels weigh the four textures.
const char* const BlendFragmentText = "precision mediump float;\n"
                                      "uniform sampler2D texture0;\n"
                                      "uniform sampler2D texture1;\n"
                                      "uniform sampler2D texture2;\n"
                                      "uniform sampler2D texture3;\n"
                                      "varying vec2 vUv0;\n"
                                      "varying vec2 vUv1;\n"
                                      "varying vec2 vUv2;\n"
                                      "varying vec2 vUv3;\n"
                                      "varying vec4 vWeights;\n"
                                      "void main() {\n"
                                      "  vec3 c = texture2D(texture0, vUv0).rgb * vWeights.r\n"
                                      "         + texture2D(texture1, vUv1).rgb * vWeights.g\n"
                                      "         + texture2D(texture2, vUv2).rgb * vWeights.b\n"
                                      "         + texture2D(texture3, vUv3).rgb * vWeights.a;\n"
                                      "  gl_FragColor = vec4(c, 1.0);\n"
                                      "}\n";

// The texel function gets x but not y, so all rows are equal and the image looks the same
// whichever row is stored first. Shifting from the low byte up turns 0xFFD2B478 into the bytes 78
// B4 D2 FF.
std::vector<unsigned char> tgaOf(int width, int height, uint32_t (*texel)(int x, int width)) {
    TgaFileFields tga;
    tga.width = uint16_t(width);
    tga.height = uint16_t(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int shift : {0, 8, 16, 24}) // stored blue, green, red, alpha
                tga.pixels.push_back(uint8_t(texel(x, width) >> shift));
    return makeTga(tga);
}

// Only the GLES2 profile gets shaders and texture binds; for another profile the pass carries
// nothing but its render state, so that techniques exist there under the same names.
SEffectPass pass(int profile, const char* vertex, const char* fragment, int textures) {
    SEffectPass p;
    p.state.cull = false;
    if (profile != SEffectDescription::GLES2)
        return p;
    p.vertexShader = vertex;
    p.fragmentShader = fragment;
    for (int k = 0; k < textures; ++k) {
        SEffectBind bind;
        bind.uniform = "texture" + std::to_string(k);
        // Binds uniform texture k to parameter k, which relies on textureParameters() adding them
        // in that order. The number of textures must not exceed the count passed there for the
        // same effect.
        bind.parameter = k;
        p.binds.push_back(bind);
    }
    return p;
}

std::vector<SEffectParameter> textureParameters(int count) {
    std::vector<SEffectParameter> parameters;
    for (int k = 0; k < count; ++k) {
        SEffectParameter texture;
        texture.name = "Texture" + std::to_string(k);
        texture.shaderParameterType = ShaderTexture;
        texture.value = SParameterValue::samplers(SParameterValue::SAMPLER2D, {-1});
        parameters.push_back(texture);
    }
    return parameters;
}

// The technique order matters: "single" comes first and "blend4" second, as the header promises.
SEffectDescription blendEffect() {
    SEffectDescription effect;
    effect.id = "TerrainBlend";
    for (int p = 0; p < 2; ++p) {
        effect.profiles[p].techniques = {{"single", {pass(p, SingleVertexFile, SingleFragmentFile, 1)}},
                                         {"blend4", {pass(p, BlendVertexFile, BlendFragmentFile, 4)}}};
        // The parameter list belongs to the profile and serves both techniques, so it is sized for
        // the larger one; "single" binds only the first of the four.
        effect.profiles[p].parameters = textureParameters(4);
    }
    return effect;
}

// Uses the same shader pair as the "single" technique, so no further shader files are needed for
// these effects. The id is a parameter because two databases hold this effect under different
// names.
SEffectDescription vertexColourEffect(const char* id) {
    SEffectDescription effect;
    effect.id = id;
    for (int p = 0; p < 2; ++p) {
        effect.profiles[p].techniques = {{"diff_vtxcol_opaque", {pass(p, SingleVertexFile, SingleFragmentFile, 1)}}};
        effect.profiles[p].parameters = textureParameters(1);
    }
    return effect;
}

std::vector<unsigned char> effectsDatabase(const std::vector<SEffectDescription>& effects) {
    ColladaDbWriter db;
    writeEffects(db, effects);
    return db.build();
}

// tgaOf() takes a plain function pointer, which cannot carry a captured colour, so the texture
// number is a template argument instead.
template <int N>
uint32_t plainTexel(int, int) {
    return SAMPLE_GROUND_COLOURS[N];
}

// For the 8 texels wide grid image, x from 0 to 3 is free and 4 to 7 is blocked.
uint32_t gridTexel(int x, int width) { return x < width / 2 ? PLACEMENT_FREE_COLOUR : PLACEMENT_BLOCKED_COLOUR; }

} // namespace

// Flags are stored row by row: with side 8, tile (3, 2) is entry 19. Tiles beyond the end of flags
// count as unblocked, so an empty vector gives ground without rock. The blocked test comes first
// and wins over sand: (3, 4) is sand since 7 % 7 is 0, unless its flag is set.
int SampleGroundGroupOf(int x, int y, const std::vector<signed char>& flags, int side) {
    const size_t tile = size_t(y) * size_t(side) + size_t(x);
    if (tile < flags.size() && (flags[tile] & 1))
        return GROUND_ROCK;
    return (x + y) % 7 == 0 ? GROUND_SAND : GROUND_GRASS;
}

STerrainBlock BuildSampleGround(int side, const std::vector<signed char>& flags, float height) {
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = side;
    // Heights belong to tile corners, one more per direction than tiles: side 8 needs 81.
    block.heights.assign(size_t(side + 1) * size_t(side + 1), height);
    block.flags = flags;
    block.chunkSide = GROUND_CHUNK_SIDE;
    block.textures.assign(SAMPLE_GROUND_TEXTURES, SAMPLE_GROUND_TEXTURES + 3);
    // Grass (mesh 1), rock (mesh 2, one texture), sand over grass (mesh 2, two).
    block.groups = {{{0, -1, -1, -1}}, {{2, -1, -1, -1}}, {{0, 1, -1, -1}}};
    // Must agree with the choice of mesh in the loop: group 0, grass, is the only one that puts
    // vertices into mesh1.
    block.mesh1Groups = 1;
    // Centres the ground on the origin: side 16 starts at -1600 and ends at 1600.
    const float origin = -float(side) * TILE / 2.f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int group = SampleGroundGroupOf(x, y, flags, side);
            std::vector<STerrainBlock::SVertexFields>& mesh = group == GROUND_GRASS ? block.mesh1 : block.mesh2;
            // Taken before the four vertices are pushed, and counted within the mesh chosen for
            // this tile, so the second grass tile starts at 4 however many rock or sand tiles lie
            // between.
            const int first = int(mesh.size());
            // Sand becomes 0xFF40BF00: 64 in red for grass and 191 in green for sand, together
            // 255, so the two weights add up to 1. Other tiles are white, which leaves their
            // texture untinted.
            const uint32_t colour = group == GROUND_SAND
                                        ? 0xFF000000u | (uint32_t(SAND_GRASS_WEIGHT) << 16) | (uint32_t(SAND_WEIGHT) << 8)
                                        : 0xFFFFFFFFu;
            for (int corner = 0; corner < 4; ++corner) {
                STerrainBlock::SVertexFields v;
                // Bit 0 of the corner number is the step in x and bit 1 the step in y, giving
                // (0,0), (1,0), (0,1), (1,1). The triangle indices below depend on this order.
                const int cx = corner & 1, cy = corner >> 1;
                v.x = origin + TILE * float(x + cx);
                v.y = origin + TILE * float(y + cy);
                v.z = height;
                v.argb = colour;
                // All coordinate sets get the same values, so both textures of a sand tile line up
                // and each covers the tile exactly once.
                for (auto& uv : v.uv) {
                    uv[0] = float(cx);
                    uv[1] = float(cy);
                }
                mesh.push_back(v);
            }
            STerrainBlock::STileRecordFields record;
            record.group = group;
            // The two triangles share the diagonal from corner 0 to corner 3 and turn the same
            // way, counterclockwise in x and y.
            record.indices = {{first, first + 1, first + 3, first, first + 3, first + 2}};
            // One record per tile, pushed in row order, so tile (x, y) has record y * side + x,
            // the same index as its flag.
            block.records.push_back(record);
        }
    }
    // Rounds up so that a remainder gets its own chunk: side 20 gives 27 / 8 = 3 chunks per
    // direction.
    const int chunks = (side + GROUND_CHUNK_SIDE - 1) / GROUND_CHUNK_SIDE;
    for (int row = 0; row < chunks; ++row)
        for (int column = 0; column < chunks; ++column) {
            // Cuts the last chunk off at the terrain's edge: with side 20 the third column ends at
            // tile 20, not 24.
            const int endX = std::min(side, (column + 1) * GROUND_CHUNK_SIDE);
            const int endY = std::min(side, (row + 1) * GROUND_CHUNK_SIDE);
            // The box is the lower corner followed by the upper one. As the ground is flat, one
            // unit is added below and above so the box does not collapse to zero thickness.
            block.chunkBoxes.push_back({{origin + TILE * float(column * GROUND_CHUNK_SIDE),
                                         origin + TILE * float(row * GROUND_CHUNK_SIDE), height - 1.f,
                                         origin + TILE * float(endX), origin + TILE * float(endY), height + 1.f}});
        }
    return block;
}

// The shader names come from the same constants that the effect passes refer to, so renaming a
// file there keeps both in step.
std::vector<std::pair<std::string, std::vector<unsigned char>>> SampleGroundFiles() {
    // Copies the characters without the terminating zero, so the shader files end with their last
    // newline.
    auto text = [](const char* t) { return std::vector<unsigned char>(t, t + std::char_traits<char>::length(t)); };
    return {
        {"TerrainEffects.bdae", effectsDatabase({blendEffect(), vertexColourEffect("TerrainVertexColour")})},
        {"blinn.bdae", effectsDatabase({vertexColourEffect("blinn")})},
        {SingleVertexFile, text(SingleVertexText)},
        {SingleFragmentFile, text(SingleFragmentText)},
        {BlendVertexFile, text(BlendVertexText)},
        {BlendFragmentFile, text(BlendFragmentText)},
        {SAMPLE_GROUND_TEXTURES[0], tgaOf(4, 4, &plainTexel<0>)},
        {SAMPLE_GROUND_TEXTURES[1], tgaOf(4, 4, &plainTexel<1>)},
        {SAMPLE_GROUND_TEXTURES[2], tgaOf(4, 4, &plainTexel<2>)},
        {"build_grid_nopvrtc.tga", tgaOf(8, 4, &gridTexel)},
    };
}

} // namespace kvwriters
