/*
 * Builds small model databases and mipmapped textures in memory and hands back their bytes. A
 * model goes through one ColladaDbWriter: image, effect, material and geometry are written first,
 * then for an animated model the skin and its clips, then the scene, and build() turns it all into
 * the file. The helpers place records through the offsets that library() and array() return, while
 * records of different libraries refer to each other by "#id" texts or by index, so ids, indices
 * and offsets must agree between helpers. The transparency material takes the same path without
 * geometry or scene, and makeMippedPvr works without the database.
 */
#include "writers/SampleModels.h"

#include "writers/ColladaDbWriter.h"
#include "writers/ImageFileWriters.h"

#include <cstdint>
#include <cstring>

namespace kvwriters {

const char* const SAMPLE_ATTACK_EVENT = "effect:muzzle_flash";
const char* const SAMPLE_DEATH_EVENT = "effect:explosion";
// All four clips lie on one timeline with 100 ms between neighbours. writeUnitAnimations picks the
// attack as entry 2 and the death as entry 3, and takes the end of entry 3 as the end of the whole
// timeline, so a changed order or a later clip must be followed there, in its key times too.
const SSampleClip SAMPLE_UNIT_CLIPS[4] = {{"idle", 0, 1000}, {"walk", 1100, 2100}, {"attack", 2200, 2800}, {"death", 2900, 3900}};

const char* const MODEL_VERTEX_SHADER = "model.vsh";
const char* const MODEL_FRAGMENT_SHADER = "model.fsh";

namespace {

const uint32_t InstanceController = 2, InstanceGeometry = 3, InstanceVisualScene = 6;
const uint32_t ControllerSkin = 0;
// Record sizes in bytes; the writers below step through arrays with them and add fixed field
// offsets.
const uint32_t SkinSize = 156, MatrixSize = 64, JointBoxSize = 24;
// Per vertex: two joint indices (padded to four bytes), then two weights.
const uint32_t InfluenceSize = 4 + 4 * 2;
// The position in this list is the joint index that writeSkin stores per vertex: 0 for "base", 1
// for "top".
const char* const JointNames[2] = {"base", "top"};
const uint32_t NodeSize = 80, InstanceSize = 24, InstanceMaterialSize = 60, ImageSize = 20;
// Shader parameter types of the effect's new-params.
const uint32_t ShaderConstant = 0, ShaderTexture = 2;
// PVR pixel type RGBA 8888 with its mip-map flag.
const uint32_t PvrRgba8888 = 18, PvrMipMaps = 0x100;

// The matrix is not among the binds of modelEffect, which cover only the two uniforms of the
// fragment shader.
const char* const VertexText = "attribute vec3 position;\n"
                               "attribute vec2 texcoord0;\n"
                               "uniform mat4 WorldViewProjectionMatrix;\n"
                               "varying vec2 vTexcoord;\n"
                               "void main() {\n"
                               "  vTexcoord = texcoord0;\n"
                               "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0);\n"
                               "}\n";

// The names uColor and texture0 must stay equal to the uniforms bound in modelEffect. Alpha is the
// texture's times the colour's, and the blended techniques weigh the pixel by it.
const char* const FragmentText = "precision mediump float;\n"
                                 "uniform sampler2D texture0;\n"
                                 "uniform vec4 uColor;\n"
                                 "varying vec2 vTexcoord;\n"
                                 "void main() { gl_FragColor = texture2D(texture0, vTexcoord) * uColor; }\n";

// Reorders the packed 0xAARRGGBB into red, green, blue, alpha from 0 to 1, the order the shader's
// vec4 expects: 0x80FFFFFF becomes 1, 1, 1 and about 0.502.
std::vector<float> unpackColour(uint32_t argb) {
    return {float((argb >> 16) & 0xFF) / 255.f, float((argb >> 8) & 0xFF) / 255.f, float(argb & 0xFF) / 255.f,
            float(argb >> 24) / 255.f};
}

// Parameter 0 the colour, 1 the texture (image of the database, -1 for none).
SEffectDescription modelEffect(int32_t image, bool twoSided = false) {
    SEffectDescription effect;
    effect.id = twoSided ? "sky" : "model";
    // Both profiles get the same techniques and parameters; only the GLES2 one gets shader files
    // and binds.
    for (int p = 0; p < 2; ++p) {
        SEffectPass opaque;
        if (p == SEffectDescription::GLES2) {
            opaque.vertexShader = MODEL_VERTEX_SHADER;
            opaque.fragmentShader = MODEL_FRAGMENT_SHADER;
            SEffectBind colour, texture;
            colour.uniform = "uColor";
            // An index into the profile's parameter list set at the end of the loop, where the
            // colour comes first and the texture second.
            colour.parameter = 0;
            texture.uniform = "texture0";
            texture.parameter = 1;
            opaque.binds = {colour, texture};
        }
        opaque.state.cull = !twoSided;
        // The copies are taken once shaders, binds and culling are set, so the three techniques
        // differ in blending and depth writing alone. A setting meant for all of them has to be
        // made above this line.
        SEffectPass transparent = opaque, additive = opaque;
        transparent.state.blend = additive.state.blend = true;
        // A blended surface leaves the depth buffer as it was, so it does not hide what is drawn
        // behind it later.
        transparent.state.depthWrite = additive.state.depthWrite = false;
        transparent.state.blendSource = additive.state.blendSource = 4; // source alpha
        transparent.state.blendDestination = 5;                        // one minus source alpha
        additive.state.blendDestination = 1;                           // one
        SEffectParameter colour, texture;
        colour.name = "DiffuseColor";
        colour.shaderParameterType = ShaderConstant;
        // White leaves the texture unchanged until a material sets its own colour.
        colour.value = SParameterValue::floats(SParameterValue::FLOAT4, {1, 1, 1, 1});
        texture.name = "DiffuseTexture";
        texture.shaderParameterType = ShaderTexture;
        texture.value = SParameterValue::samplers(SParameterValue::SAMPLER2D, {image});
        effect.profiles[p].techniques = {{"opaque", {opaque}}, {"transparent", {transparent}}, {"additive", {additive}}};
        effect.profiles[p].parameters = {colour, texture};
    }
    return effect;
}

// A null technique leaves the "technique" parameter out altogether, and withTexture false leaves
// the texture to the effect's own sampler. The sampler index 0 used here means the database's
// first image, so a caller asking for a texture must have written one.
SMaterialDescription modelMaterial(const std::string& id, uint32_t colour, bool withTexture, const char* technique,
                                   const char* effectUrl = "#model") {
    SMaterialDescription material;
    material.id = id;
    material.effectUrl = effectUrl;
    material.setParameters = {{"DiffuseColor", "", SParameterValue::floats(SParameterValue::FLOAT4, unpackColour(colour))}};
    if (withTexture)
        material.setParameters.push_back({"DiffuseTexture", "", SParameterValue::samplers(SParameterValue::SAMPLER2D, {0})});
    if (technique)
        material.setParameters.push_back({"technique", "", SParameterValue::techniqueName(technique)});
    return material;
}

// 24 vertices (four per face, so each face maps the whole texture), 12
// triangles, counter-clockwise seen from outside.
SGeometryShape boxShape(const float (&size)[3], float base) {
    // The box is centred on the origin in x and y but stands on base in z: size 100, 100, 100 with
    // base 0 reaches from -50 to 50 sideways and from 0 to 100 upwards.
    const float hx = size[0] / 2, hy = size[1] / 2, z0 = base, h = base + size[2];
    // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner i +
    // 4 lies right above corner i.
    const float corners[8][3] = {{-hx, -hy, z0}, {hx, -hy, z0}, {hx, hy, z0}, {-hx, hy, z0},
                                 {-hx, -hy, h}, {hx, -hy, h}, {hx, hy, h}, {-hx, hy, h}};
    // Bottom, top, then the four sides. The order within a face sets its winding, and culling
    // would drop a face listed the other way round.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<float> positions, texcoords;
    SGeometryGroup group;
    for (int f = 0; f < 6; ++f) {
        const uint32_t first = uint32_t(f * 4);
        for (int k = 0; k < 4; ++k) {
            for (int a = 0; a < 3; ++a)
                positions.push_back(corners[faces[f][k]][a]);
            texcoords.push_back(uv[k][0]);
            texcoords.push_back(uv[k][1]);
        }
        // Splits the face along the diagonal from its first to its third corner; the top face,
        // with first = 4, gives 4, 5, 6 and 4, 6, 7.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            group.indices.push_back(first + i);
    }
    // The index of the texture coordinates in shape.sources below, so the two sources must keep
    // their order.
    group.sources[SGeometryGroup::TEXCOORD0] = 1;
    group.lowest = 0;
    // The highest vertex index used: six faces of four vertices end at 23.
    group.highest = 23;
    SGeometryShape shape;
    shape.id = "mesh";
    shape.sources = {SGeometrySource::floats(3, positions), SGeometrySource::floats(2, texcoords)};
    shape.groups = {group};
    // Lowest corner first, then the highest; writeSkin reads entries 2 and 5 as the bottom and top
    // in z.
    const float box[6] = {-hx, -hy, z0, hx, hy, h};
    for (int i = 0; i < 6; ++i)
        shape.box[i] = box[i];
    return shape;
}

// The joints' nodes below the model's node, at its origin, found by their
// scope ids.
void writeJoints(ColladaDbWriter& db, uint32_t node) {
    // Both joints become children of the given node through the count and pointer at its offset
    // 56. They get the same rotation and the same ones at offset 40 as writeScene gives the
    // model's node, so they add no turn of their own.
    const uint32_t joints = db.array(2, NodeSize);
    for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t at = joints + NodeSize * j;
        db.text(at, JointNames[j]);
        db.text(at + 4, JointNames[j]);
        db.text(at + 8, JointNames[j]);
        db.f32(at + 36, 1.0f);
        for (uint32_t axis = 0; axis < 3; ++axis)
            db.f32(at + 40 + 4 * axis, 1.0f);
        db.u32(at + 52, 1);
    }
    db.counted(node + 56, 2, joints);
}

// The skin of geometry "#mesh" over the two joints: the vertices of the
// box's top (z above its middle) follow "top", the others "base".
void writeSkin(ColladaDbWriter& db, const SGeometryShape& shape) {
    // The shape must be the one written as geometry, since the influences are stored in the order
    // of its vertices.
    const uint32_t controller = db.library(ColladaDbWriter::CONTROLLERS, 1, 12);
    db.u32(controller, ControllerSkin);
    db.text(controller + 4, "skin");
    const uint32_t skin = db.array(1, SkinSize);
    db.pointer(controller + 8, skin);
    // Both joints rest at the origin unturned: identity inverse binds, and
    // an identity bind shape.
    const uint32_t matrices = db.array(2, MatrixSize);
    // The diagonal of a 4 x 4 float matrix: one row down and one column on is 16 + 4 = 20 bytes,
    // so the ones land at 0, 20, 40 and 60.
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < 4; ++k)
            db.f32(matrices + MatrixSize * j + 20 * k, 1.0f);
    db.pointer(skin + 4, matrices);
    for (uint32_t k = 0; k < 4; ++k)
        db.f32(skin + 16 + 20 * k, 1.0f);
    // Must match the id that boxShape gives the geometry.
    db.text(skin + 112, "#mesh");
    db.u32(skin + 116, 2);
    const uint32_t names = db.array(2, 4);
    for (uint32_t j = 0; j < 2; ++j)
        db.text(names + 4 * j, JointNames[j]);
    db.pointer(skin + 120, names);
    const std::vector<uint8_t>& bytes = shape.sources[0].bytes;
    // A position takes three floats, 12 bytes, so the box's 288 bytes give 24 vertices.
    const uint32_t vertices = uint32_t(bytes.size() / 12);
    std::vector<float> positions(size_t(vertices) * 3);
    // Copied out because the source keeps its floats as raw bytes.
    std::memcpy(positions.data(), bytes.data(), positions.size() * sizeof(float));
    // With base 0 and height 100 this is 50. The vertices lie at 0 or 100, so none falls on the
    // middle unless the height is zero, and then all of them follow "base".
    const float middle = (shape.box[2] + shape.box[5]) / 2;
    const uint32_t influences = db.array(vertices, InfluenceSize);
    for (uint32_t v = 0; v < vertices; ++v) {
        const bool top = positions[3 * v + 2] > middle;
        // The joint followed comes first and takes the full weight written below; the second index
        // names the other joint, whose weight is not written.
        db.u8(influences + InfluenceSize * v, top ? 1 : 0);
        db.u8(influences + InfluenceSize * v + 1, top ? 0 : 1);
        db.f32(influences + InfluenceSize * v + 4, 1.0f);
    }
    db.pointer(skin + 128, influences);
    // Each joint's reach: the whole box.
    const uint32_t boxes = db.array(2, JointBoxSize);
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < 6; ++k)
            db.f32(boxes + JointBoxSize * j + 4 * k, shape.box[k]);
    db.u32(skin + 140, 2);
    db.pointer(skin + 144, boxes);
    db.u8(skin + 152, 2);
}

// The clips and the animation of "top" that plays them.
void writeUnitAnimations(ColladaDbWriter& db, const float (&size)[3]) {
    std::vector<SClipRecipe> clips;
    for (const SSampleClip& clip : SAMPLE_UNIT_CLIPS)
        clips.push_back({clip.name, clip.start, clip.end});
    const int32_t end = SAMPLE_UNIT_CLIPS[3].end;
    writeClips(db, clips, {"all", 0, end});
    // Movements scale with the box: a size of 100 in each direction gives a sway of 25, a lunge of
    // about 33, a breath of 10 and a sinking of the full 100.
    const float sway = size[0] / 4, lunge = size[1] / 3, breath = size[2] / 10, height = size[2];
    SAnimationRecipe top;
    top.id = "top-move";
    SAnimationChannel channel;
    channel.target = "top";
    channel.type = 1; // position
    top.channels.push_back(channel);
    top.components = 3;
    // Each clip has a key at its first and its last time, so the change from one clip's closing
    // pose to the next one's opening pose falls into the gap between them. The list needs one x,
    // y, z triple in the values below for each time, 11 in all.
    top.times.push_back({0, 500, 1000, 1100, 1600, 2100, 2200, 2500, 2800, 2900, 3900});
    top.values.push_back({0, 0, 0,       0, 0, -breath, 0, 0, 0,     // idle
                          -sway, 0, 0,   sway, 0, 0,    -sway, 0, 0, // walk
                          0, 0, 0,       0, lunge, 0,   0, 0, 0,     // attack
                          0, 0, 0,       0, 0, -height});            // death
    writeAnimations(db, {top}, end + 1);
    // The effects the clips start: a muzzle flash as the attack lunges, the
    // explosion as the death begins (names of the sample effect library).
    writeEventsTrack(db, 4, {uint32_t(SAMPLE_UNIT_CLIPS[2].start + 100), uint32_t(SAMPLE_UNIT_CLIPS[3].start)},
                     {{SAMPLE_ATTACK_EVENT}, {SAMPLE_DEATH_EVENT}});
}

// The scene holds one node with one instance. For a skinned model that instance names the
// controller "#skin", which in turn names the geometry, so the box is drawn through its joints;
// otherwise it names "#mesh" directly.
void writeScene(ColladaDbWriter& db, const std::string& id, bool skinned = false) {
    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "scene");
    db.text(scene + 4, "Scene");
    const uint32_t node = db.array(1, NodeSize);
    db.counted(scene + 8, 1, node);
    db.text(node, id);
    db.text(node + 4, id);
    db.f32(node + 36, 1.0f); // rotation: the identity quaternion
    for (uint32_t axis = 0; axis < 3; ++axis)
        db.f32(node + 40 + 4 * axis, 1.0f);
    db.u32(node + 52, 1);
    const uint32_t entry = db.array(1, 8);
    const uint32_t instance = db.array(1, InstanceSize);
    db.u32(entry, skinned ? InstanceController : InstanceGeometry);
    db.pointer(entry + 4, instance);
    db.text(instance + 4, skinned ? "#skin" : "#mesh");
    const uint32_t instanceMaterial = db.array(1, InstanceMaterialSize);
    // Must match the id buildSampleModel gives its material.
    db.text(instanceMaterial + 4, "#material");
    db.u32(instanceMaterial + 8, 0);
    db.counted(instance + 12, 1, instanceMaterial);
    db.counted(node + 64, 1, entry);
    if (skinned)
        writeJoints(db, node);

    const uint32_t sceneEntry = db.array(1, 8);
    const uint32_t sceneInstance = db.array(1, 12);
    db.u32(sceneEntry, InstanceVisualScene);
    db.pointer(sceneEntry + 4, sceneInstance);
    db.text(sceneInstance + 4, "#scene");
    // Enters the scene at the database's root, which otherwise would hold the scene in its library
    // without an instance of it.
    db.counted(db.root() + ColladaDbWriter::SCENE, 1, sceneEntry);
}

// The only image written, hence index 0 in modelEffect and modelMaterial.
void writeImage(ColladaDbWriter& db, const std::string& fileName) {
    const uint32_t image = db.library(ColladaDbWriter::IMAGES, 1, ImageSize);
    db.text(image, "texture");
    db.text(image + 8, fileName);
}

} // namespace

std::vector<unsigned char> buildSampleModel(const SSampleModel& model) {
    ColladaDbWriter db;
    writeImage(db, model.texture);
    writeEffects(db, {modelEffect(0, model.twoSided)});
    // The effect's address depends on the same flag as the id chosen in modelEffect; the two must
    // change together.
    writeMaterials(db, {modelMaterial("material", model.colour, true, nullptr, model.twoSided ? "#sky" : "#model")});
    const SGeometryShape shape = boxShape(model.size, model.base);
    writeGeometries(db, {shape});
    if (model.animated) {
        writeSkin(db, shape);
        writeUnitAnimations(db, model.size);
    }
    writeScene(db, model.id, model.animated);
    return db.build();
}

std::vector<unsigned char> buildTransparencyMaterial() {
    ColladaDbWriter db;
    // Beams draw the same material added onto what lies behind them.
    SEffectDescription effect = modelEffect(-1);
    // Looks for "additive" in each profile and appends a copy named "additive_1". The copy is made
    // before push_back, which may move the list's elements, and the loop ends right after it.
    for (auto& profile : effect.profiles)
        for (size_t t = 0, n = profile.techniques.size(); t < n; ++t)
            if (profile.techniques[t].name == "additive") {
                SEffectTechnique beam = profile.techniques[t];
                beam.name = "additive_1";
                profile.techniques.push_back(beam);
                break;
            }
    writeEffects(db, {effect});
    // The texture comes from the object's own material when the game clones it.
    writeMaterials(db, {modelMaterial("transparent", 0x80FFFFFF, false, "transparent")});
    return db.build();
}

// The names are those the effect's passes refer to, so the texts must be stored under them.
std::vector<std::pair<std::string, std::string> > sampleModelShaders() {
    return {{MODEL_VERTEX_SHADER, VertexText}, {MODEL_FRAGMENT_SHADER, FragmentText}};
}

// Width and height must be at least 1. The whole chain of levels goes into one data block, the
// largest first, each row after row with no padding.
std::vector<unsigned char> makeMippedPvr(int width, int height, uint32_t (*texel)(int x, int y, void* context),
                                         void* context) {
    std::vector<uint32_t> level(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level[size_t(y) * size_t(width) + size_t(x)] = texel(x, y, context);
    PvrFileFields pvr;
    pvr.width = uint32_t(width);
    pvr.height = uint32_t(height);
    pvr.flags = PvrRgba8888 | PvrMipMaps;
    pvr.bitsPerPixel = 32;
    // Red is the lowest byte of the stored 32-bit value, which agrees with the byte order written
    // below.
    pvr.masks = {{0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u}};
    int w = width, h = height;
    for (;;) {
        for (uint32_t argb : level)
            for (int shift : {16, 8, 0, 24}) // stored R, G, B, A
                pvr.data.push_back(uint8_t(argb >> shift));
        // Tested after storing, so the 1 x 1 level is included; a 1 x 1 texture stores just that.
        if (w == 1 && h == 1)
            break;
        // A side that has reached 1 stays there while the other goes on halving: 8 x 2, 4 x 1, 2 x
        // 1, 1 x 1.
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        std::vector<uint32_t> next(size_t(nw) * size_t(nh));
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                uint32_t mean = 0;
                // Channels are averaged one by one so that no sum carries into its neighbour.
                for (int shift : {0, 8, 16, 24}) {
                    uint32_t sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        // Bit 0 of k picks the column and bit 1 the row. Along a side of 1 the
                        // same texel is read twice, which keeps the division by four right.
                        const int sx = w > 1 ? 2 * x + (k & 1) : x, sy = h > 1 ? 2 * y + (k >> 1) : y;
                        sum += (level[size_t(sy) * size_t(w) + size_t(sx)] >> shift) & 0xFF;
                    }
                    // Adding 2 rounds to the nearest: values 0, 0, 1, 1 give (2 + 2) / 4 = 1. Four
                    // times 255 gives 1022 / 4 = 255, so the result fits its byte.
                    mean |= ((sum + 2) / 4) << shift;
                }
                next[size_t(y) * size_t(nw) + size_t(x)] = mean;
            }
        }
        level.swap(next);
        w = nw, h = nh;
        // Goes up once for each level after the first, three times for 8 x 2.
        ++pvr.mipMapCount;
    }
    return makePvr(pvr);
}

} // namespace kvwriters
