#pragma once

#include "writers/ResContainerWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// Writes binary Collada databases: the 188-byte root record (version
// "0,0,0,777") as the container's root, then libraries of fixed-size
// records whose pointers are container slots. Libraries are added whole, in
// any order; each add returns the first element's data offset so that
// callers can fill fields the helpers do not name.
class ColladaDbWriter {
public:
    // Root offsets of the libraries' counted arrays.
    enum Library : uint32_t {
        ANIMATIONS = 36,
        CLIPS = 52,
        CAMERAS = 60,
        LIGHTS = 68,
        IMAGES = 76,
        EFFECTS = 84,
        MATERIALS = 92,
        GEOMETRIES = 100,
        CONTROLLERS = 108,
        EMITTERS = 116,
        QNPS_EMITTERS = 124,
        FORCES = 132,
        CORONAS = 140,
        VISUAL_SCENES = 148,
        SCENE = 180
    };

    ColladaDbWriter();

    ResContainerWriter& container() { return m_w; }
    uint32_t root() const { return m_root; }

    // A library of count elements of elementSize bytes; returns the first one's offset.
    uint32_t library(Library which, uint32_t count, uint32_t elementSize);
    // A plain array anywhere (element data for pointer fields).
    uint32_t array(uint32_t count, uint32_t elementSize, uint32_t align = 4);
    // A counted array field: count at `at`, pointer at `at + 4`.
    void counted(uint32_t at, uint32_t count, uint32_t target);
    void text(uint32_t at, const std::string& value) { m_w.pointer(at, m_w.string(value)); }
    void pointer(uint32_t at, uint32_t target) { m_w.pointer(at, ResContainerWriter::data(target)); }
    void u32(uint32_t at, uint32_t value) { m_w.put32(at, value); }
    void f32(uint32_t at, float value) { m_w.putF32(at, value); }
    void u8(uint32_t at, uint32_t value) { m_w.put8(at, value); }

    // Key data kept in the file's trailer (on-demand data) for the segment
    // record at segment: build() fills its file offset and byte size once
    // the file's layout is known.
    void onDemand(uint32_t segment, const std::vector<unsigned char>& bytes);

    std::vector<unsigned char> build() const;

private:
    struct SOnDemand {
        uint32_t segment, position, size;
    };
    ResContainerWriter m_w;
    uint32_t m_root;
    std::vector<unsigned char> m_trailer;
    std::vector<SOnDemand> m_onDemand;
};

// Animations written from a description, for clips of any track kind. Each
// channel i has sampler i; key times are stored in the time format (1: 8-bit
// frames, 3: 16-bit frames, 4: milliseconds) and values in the key format
// (0: signed 8-bit, 1: signed 16-bit, with the offset/scale record; -1 or 2:
// floats without or with a record of format 2), or as unsigned bytes with
// component type 1. writeAnimations puts the library, and one segment over
// [0, segmentEnd) whose embedded key data holds every sampler's sources,
// into a database without animations of its own.
struct SAnimationChannel {
    std::string target;
    uint32_t type = 0;
    // Types 86 to 91 name a material parameter; others store an index.
    std::string parameter;
    uint8_t index = 0;
};

struct SAnimationRecipe {
    std::string id;
    std::vector<SAnimationChannel> channels;
    int32_t interpolation = 1, timeFormat = 4;
    uint32_t componentType = 6, components = 1;
    int32_t keyFormat = -1;
    // Per sampler: stored key times, and stored values (integers for
    // quantised or byte keys), components of one key together.
    std::vector<std::vector<uint32_t>> times;
    std::vector<std::vector<float>> values;
    std::vector<float> scales, offsets;
    // The default-value record, when defaultCount is not 0; floats, or
    // bytes with defaultBytes.
    uint32_t defaultMask = 0, defaultCount = 0;
    bool defaultBytes = false;
    std::vector<float> defaults;
};

struct SAnimationOffsets {
    uint32_t animations = 0, segment = 0, keyData = 0;
};
SAnimationOffsets writeAnimations(ColladaDbWriter& db, const std::vector<SAnimationRecipe>& animations,
                                  int32_t segmentEnd);
// The same with segments of their own, in order: each segment's key data
// holds every animation's whole sources, embedded in the image or, with
// onDemand, in the file's trailer. The offsets name the first segment.
struct SAnimationSegmentRecipe {
    int32_t start = 0, end = 0;
    bool onDemand = false;
    // Embedded key data in a chunk of its own, as large databases keep it.
    bool chunk = false;
};
SAnimationOffsets writeAnimations(ColladaDbWriter& db, const std::vector<SAnimationRecipe>& animations,
                                  const std::vector<SAnimationSegmentRecipe>& segments);
// The root's events track: key times in the format (1: 8-bit frames, 3:
// 16-bit frames, 4: milliseconds), one list of event names per key.
uint32_t writeEventsTrack(ColladaDbWriter& db, int32_t timeFormat, const std::vector<uint32_t>& times,
                          const std::vector<std::vector<std::string>>& names);
// The clip library, and the root's whole-range clip.
struct SClipRecipe {
    std::string name;
    int32_t start = 0, end = 0;
};
void writeClips(ColladaDbWriter& db, const std::vector<SClipRecipe>& clips, const SClipRecipe& whole);
// One animation of each track kind over the static scene's node "n0", its
// material "mat" and a light "lamp", keys over 0 to 2000 ms.
std::vector<SAnimationRecipe> trackKindsSample();

// The static mesh scene: one geometry "box" of one triangle group (position
// and texture coordinates), one image "tex" ("tex.png"), one effect "fx"
// with a null-driver block and a GL ES 2 block naming "test.vsh" and
// "test.fsh" and a sampler2D parameter "diffuse" on image 0, one material
// "mat" on it that sets "diffuse" to image 0 again,
// one visual scene "scene" with one node "n0" instancing the geometry with
// the material, and the root's scene entry for the visual scene. With
// interleaved, the vertices lie in one block with 16-bit positions and
// texture coordinates and a dequantisation record for each.
//
// With skinned, a controller "skin" (a skin of "box" over two joints "j0"
// and "j1", two influences per vertex) is added, node n0 gets the joints'
// nodes as children and instances the controller instead of the geometry.
//
// With morphed, a controller "morph" (after the skin, if any) blends "box"
// with one target, geometry 0, of initial weight 0.5.
//
// With animated, the clip library holds "walk" (0 to 1000 ms) and "run"
// (1000 to 2000 ms), the whole-range clip "all" spans both, one animation
// "n0-move" drives node n0's position from one sampler with 16-bit keys and
// a default value, the events track fires "step" at 0 ms and "land" and
// "dust" at 500 ms, and one animation segment covers 0 to 2000 ms with its
// key data embedded: two keys at 0 and 2000 ms, values 100, 200, ... 600.
//
// With animations as well (and animated), those are written in place of
// "n0-move" and its key data (the clips and events stay).
//
// With chunked, the separate sources' values, the index data and the
// embedded key data each lie in a chunk of their own (the buffers' chunks
// with flags 1, the key data's with 0) instead of the data area; their
// offsets are then 0.
struct SStaticSceneFixture {
    bool interleaved = false;
    bool chunked = false;
    bool skinned = false;
    bool animated = false;
    bool morphed = false;
    // Without it the visual scene and the root's scene entry are left out,
    // for tests that write scenes of their own over the records.
    bool visualScene = true;
    std::vector<SAnimationRecipe> animations;
    // With animations of their own: their segments (one embedded segment
    // over [0, 2000) when empty) and the clip library and whole-range clip
    // (walk, run and all when empty).
    std::vector<SAnimationSegmentRecipe> segments;
    std::vector<SClipRecipe> clips;
    SClipRecipe wholeClip;
    // Per vertex: joint indices and weights of its two influences.
    uint8_t joints[4][2] = {{0, 1}, {1, 0}, {0, 1}, {1, 0}};
    float weights[4][2] = {{0.75f, 0.25f}, {1.0f, 0.0f}, {0.5f, 0.5f}, {0.6f, 0.4f}};
    // Four vertices, two triangles.
    float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    float texcoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // Quantised form: value = stored * scale + offset.
    float positionScale = 1.0f / 256, positionOffset = -1.0f;
    float texcoordScale = 1.0f / 1024, texcoordOffset = 0.0f;

    // Data offsets of the records written, for tests that alter one.
    struct Offsets {
        uint32_t effect, material, geometry, mesh, group, indices, scene, node, instance, instanceMaterial, skin,
            influences, animation, eventsTrack,
            effectSampler, materialSampler, // sampler records, first field the image index
            morph, morphTargets, segment, keyData;
    };
    ColladaDbWriter write(Offsets* at = nullptr) const;
};

// The animated scene with node n0 moving along x (x = t / 100 over 0 to
// 3000 ms), its keys in two segments, [0, firstEnd) and [secondStart, 3000),
// each holding all the keys, and one clip "long" (and the whole range) over
// 0 to clipEnd.
SStaticSceneFixture twoSegmentMoveFixture(int32_t firstEnd, int32_t secondStart, int32_t clipEnd, bool onDemand);

// Coronas: entries of the coronas library (36 bytes each) and node records
// that show them through instances of kind 11, each instance with its
// instance materials (60 bytes each: the URL, and the index of the material
// in this file's library that readers use).
struct SCoronasEntry {
    std::string id, name;
    float width = 1, height = 1, rotationFactor = 0, rotationOffset = 0;
    uint8_t flag = 0;
};

struct SCoronasInstance {
    struct SMaterial {
        std::string url;
        int32_t index;
    };
    std::string url;
    std::vector<SMaterial> materials;
};

// Writes the coronas library; returns the first entry's offset.
uint32_t writeCoronas(ColladaDbWriter& db, const std::vector<SCoronasEntry>& coronas);
// Fills the node record at node (80 bytes, placed by the caller): id and
// name, the identity transform moved to position, visible, and one instance
// entry per coronas instance, in order.
void writeCoronasNode(ColladaDbWriter& db, uint32_t node, const std::string& id, const float (&position)[3],
                      const std::vector<SCoronasInstance>& instances);

// Modular skins: a node instance of kind 13, the one instance record that
// starts with its categories instead of an external file and a URL (24
// bytes: named category count, category array, extra slot count, 8 unused
// bytes, rendering layer). Each category entry (16 bytes) names itself and
// its default module and lists its modules (8 bytes each, the controller
// instance at +4); each module is a controller instance (24 bytes, the URL
// at +4) with one instance material (60 bytes, the URL at +4, the
// material's library index at +8).
struct SModularSkinCategory {
    std::string name;
    // A module's URL, or any text (a default found nowhere).
    std::string defaultModule;
    // Controller URLs ("#" + a skin's id).
    std::vector<std::string> modules;
};
struct SModularSkinRecipe {
    // The named categories, then the entries of the extra slots.
    std::vector<SModularSkinCategory> categories;
    uint32_t extraSlots = 0;
    // Written as the named category count when not 0, for records that
    // readers must refuse; 0 writes the count there is.
    uint32_t storedCount = 0;
    uint32_t layer = 3;
    std::string material = "#mat";
    uint32_t materialIndex = 0;
};
// Writes the instance and lists it as the only instance of the node record
// at node (80 bytes, placed by the caller); returns the instance's offset.
uint32_t writeModularSkin(ColladaDbWriter& db, uint32_t node, const SModularSkinRecipe& recipe);

// Geometries of any shape, each with its own (non-interleaved) sources and
// primitive groups: what mesh tests need beyond the static scene. Indices
// are written 16-bit when the group's highest index is below 65,536, else
// 32-bit, as readers expect.
struct SGeometrySource {
    uint32_t valueType = 6; // float
    uint32_t components = 3;
    uint32_t valueCount = 0;
    std::vector<uint8_t> bytes;

    static SGeometrySource floats(uint32_t components, const std::vector<float>& values);
    static SGeometrySource unsignedBytes(uint32_t components, const std::vector<uint8_t>& values);
};

struct SGeometryGroup {
    // Source slots in the record's order: position, normal, colour 0 and 1,
    // texture coordinates 0-3, binormals 0-3, tangents 0-3, skin weights
    // and indices; -1 for none.
    enum Slot { POSITION = 0, NORMAL = 1, COLOR0 = 2, TEXCOORD0 = 4, BINORMAL0 = 8, TANGENT0 = 12, SLOTS = 18 };
    uint32_t primitive = 0;
    int8_t sources[SLOTS] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t lowest = 0, highest = 0;
    std::vector<uint32_t> indices;
};

struct SGeometryShape {
    std::string id;
    std::vector<SGeometrySource> sources;
    std::vector<SGeometryGroup> groups;
    float box[6] = {-1, -1, -1, 1, 1, 1};
};

// Writes the geometry library; the offsets of each geometry's first group
// go to groups when given, for tests that alter one.
void writeGeometries(ColladaDbWriter& db, const std::vector<SGeometryShape>& geometries,
                     std::vector<uint32_t>* groups = nullptr);

// Vertex-input lists of instance materials: per technique of the
// material's effect, per pass, pairs of (shader attribute slot, mesh vertex
// attribute that feeds it).
struct SVertexInputPass {
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
};

struct SVertexInputEntry {
    std::string technique;
    std::vector<SVertexInputPass> passes;
};

// An instance material holds one list per driver family, at these offsets.
enum VertexInputFamily : uint32_t {
    VERTEX_INPUTS_TYPES_20_40 = 20,
    VERTEX_INPUTS_TYPES_1_2_4 = 28,
    VERTEX_INPUTS_GLES2 = 36,
    VERTEX_INPUTS_TYPES_100_200 = 44,
};

// Writes one family's list into the instance material record at
// instanceMaterial (a data offset of 60 bytes).
void writeVertexInputs(ColladaDbWriter& db, uint32_t instanceMaterial, VertexInputFamily family,
                       const std::vector<SVertexInputEntry>& entries);

// Effects and materials: the effect library (the null driver's and the GL
// ES 2 profile blocks with techniques, passes and new-params) and the
// material library with set-params.

// The values of a new-param or set-param: the type code decides how they
// are stored (numbers, vectors, matrices and colours as elements of their
// type's size; samplers as pointers to sampler records naming an image;
// lights and URLs as pointers to texts; a technique as a record whose
// second field points to the name). count is the stored element count,
// which tests may set below what the values hold.
struct SParameterValue {
    enum Type : uint32_t {
        INT = 0, INT2, INT3, INT4, FLOAT, FLOAT2, FLOAT3, FLOAT4, FLOAT2X2, FLOAT3X3, FLOAT4X4,
        SAMPLER2D, SAMPLER3D, SAMPLERCUBE, SAMPLERRECT, COLOR, COLORF, LIGHT, SURFACE, URL, TECHNIQUE
    };
    uint32_t type = FLOAT;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;      // numeric types, little-endian elements
    std::vector<int32_t> images;     // samplers: image index per element, -1 for none
    std::vector<std::string> texts;  // lights and URLs
    std::string technique;           // technique

    static SParameterValue floats(uint32_t type, const std::vector<float>& values);
    static SParameterValue ints(uint32_t type, const std::vector<int32_t>& values);
    // One 32-bit colour per element, red in the low byte, alpha in the high one.
    static SParameterValue colors(const std::vector<uint32_t>& values);
    static SParameterValue samplers(uint32_t type, const std::vector<int32_t>& imageIndices);
    static SParameterValue lights(uint32_t type, const std::vector<std::string>& urls);
    static SParameterValue techniqueName(const std::string& name);
    // Bytes of one stored element of a numeric type (0 for the others).
    static uint32_t elementSize(uint32_t type);
};

// Writes value's element count and data into the parameter record at
// record (count pointer at +16, data at +20, as both record kinds hold
// them); the type field is the caller's. Returns where the first value
// lies (the first sampler record for samplers, the pointer array for
// texts), 0 for none.
uint32_t writeParameterValue(ColladaDbWriter& db, uint32_t record, const SParameterValue& value);

// A pass's render state by field (defaults: the engine's default state);
// the writer packs the bit fields.
struct SEffectRenderState {
    uint8_t blendSource = 1, blendDestination = 0, blendEquation = 0;
    uint8_t stencilReference = 0, stencilMask = 0xFF;
    uint8_t stencilFunction = 7, stencilFail = 0, stencilDepthFail = 0, stencilDepthPass = 0;
    uint8_t cullFace = 0, depthFunction = 3, polygonModeFront = 0, polygonModeBack = 0, frontFace = 0;
    bool blend = false, cull = false, depthTest = true, depthWrite = true;
    bool offsetFill = false, offsetLine = false, offsetPoint = false;
    bool alphaToCoverage = false, sampleCoverage = false, sampleCoverageInvert = false, stencilTest = false;
    uint32_t blendColor = 0;
    float lineWidth = 1, pointSize = 1, offsetFactor = 0, offsetUnits = 1, sampleCoverageValue = 1;
};

// A uniform fed by an engine-wide parameter (kind 1, by name) or by an
// effect parameter (any other kind, by index into the profile's new-params).
// The GL ES 2 block names the uniform; the null block gives its type.
struct SEffectBind {
    static constexpr uint8_t GLOBAL = 1, PARAMETER = 0;
    std::string uniform;
    uint16_t uniformType = 0;
    uint8_t kind = PARAMETER;
    uint8_t stage = 0;
    std::string global;
    int32_t parameter = 0;
};

struct SEffectPass {
    std::string vertexShader, vertexDefines, fragmentShader, fragmentDefines; // GL ES 2 only
    SEffectRenderState state;
    std::vector<SEffectBind> binds;
};

struct SEffectTechnique {
    std::string name;
    std::vector<SEffectPass> passes;
};

struct SEffectParameter {
    std::string name;
    uint32_t shaderParameterType = 0;
    uint32_t dimensions = 1;
    SParameterValue value;
};

struct SEffectProfile {
    std::vector<SEffectTechnique> techniques;
    std::vector<SEffectParameter> parameters;
};

struct SEffectDescription {
    enum Profile { NULL_DRIVER = 0, GLES2 = 1 };
    std::string id;
    SEffectProfile profiles[2];
};

struct SMaterialSetParameter {
    std::string name, secondName;
    SParameterValue value;
};

struct SMaterialDescription {
    std::string id;
    // "#" and the effect id; effectIndex -1 with effectFile for an effect
    // of another database.
    std::string effectUrl;
    std::string effectFile;
    int32_t effectIndex = 0;
    std::vector<SMaterialSetParameter> setParameters;
};

// The effect and material libraries; each returns its first record's offset.
uint32_t writeEffects(ColladaDbWriter& db, const std::vector<SEffectDescription>& effects);
uint32_t writeMaterials(ColladaDbWriter& db, const std::vector<SMaterialDescription>& materials);

// A sample of both libraries: effect "fx" with techniques "default" and
// "wireframe" (lines) in the null-driver and GL ES 2 blocks, a float4
// parameter "color" (white) that the GL ES 2 passes bind to "uColor" of
// "test.vsh" and "test.fsh", and material "mat" setting "color" to red and
// choosing "wireframe".
ColladaDbWriter effectSample();

} // namespace kvwriters
