// Names of the shader parameter types and value types, and the recogniser
// that classifies GLSL uniforms by name.
//
// The recogniser normalises a uniform name before one exact lookup: text
// inside brackets and every digit are dropped and the rest is lower-cased,
// so "Light[2].Position", "texture0" and "Texture[7]" reach the keys
// "light.position" and "texture". Keys are the aliases below, then the
// lower-cased type names; the first registration of a key wins. No key may
// contain a digit, since normalisation removes them from every name.

#include "quarn/video/shader/EShaderParameterType.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnString.h"

#include <cctype>
#include <cstring>

namespace quarn {
namespace video {

namespace {

// Supplies the texts of two enumerations and classifies a uniform name as a parameter type. A name
// passes through guessShaderParameterType, which normalises and hashes it in one pass and then
// probes a hash dictionary with the result. The dictionary is filled once, on first use, from the
// alias table and from this name table, and is only read afterwards. Both sides must agree on the
// hash function and on the normal form of a key, or lookups miss without any error. This table
// thus serves twice: as text indexed by enum value and as a source of keys.
const char* const ShaderParameterTypeNames[] = {
    "Constant",                                // ESPT_CONSTANT
    "Color",                                   // ESPT_COLOR
    "Texture",                                 // ESPT_TEXTURE
    "Texture Matrix",                          // ESPT_TEXTURE_MATRIX
    "Texture Env Color",                       // ESPT_TEXTURE_ENV_COLOR
    "Ambient Color",                           // ESPT_AMBIENT_COLOR
    "Diffuse Color",                           // ESPT_DIFFUSE_COLOR
    "Specular Color",                          // ESPT_SPECULAR_COLOR
    "Emsission Color",                         // ESPT_EMISSION_COLOR (stored files spell it so)
    "Shininess",                               // ESPT_SHININESS
    "Alpha Ref",                               // ESPT_ALPHA_REF
    "Bone Matrices",                           // ESPT_BONE_MATRICES
    "Bone Texture",                            // ESPT_BONE_TEXTURE
    "Bone Texture Params",                     // ESPT_BONE_TEXTURE_PARAMS
    "Bone Quaternions",                        // ESPT_BONE_QUATERNIONS
    "Weight Mask",                             // ESPT_WEIGHT_MASK
    "ColorGen Constant Color",                 // ESPT_COLORGEN_CONSTANT_COLOR
    "Light",                                   // ESPT_LIGHT
    "Light Position",                          // ESPT_LIGHT_POSITION
    "Light Direction",                         // ESPT_LIGHT_DIRECTION
    "Light Attenuation",                       // ESPT_LIGHT_ATTENUATION
    "Light Ambient Color",                     // ESPT_LIGHT_AMBIENT_COLOR
    "Light Diffuse Color",                     // ESPT_LIGHT_DIFFUSE_COLOR
    "Light Specular Color",                    // ESPT_LIGHT_SPECULAR_COLOR
    "Light Spot Exponent",                     // ESPT_LIGHT_SPOT_EXPONENT
    "Light Spot Cutoff",                       // ESPT_LIGHT_SPOT_CUTOFF
    "Light Cone Angles",                       // ESPT_LIGHT_CONE_ANGLES
    "Scene Ambient Light",                     // ESPT_SCENE_AMBIENT_LIGHT
    "Fog Density",                             // ESPT_FOG_DENSITY
    "Fog Start End",                           // ESPT_FOG_START_END
    "Fog Color",                               // ESPT_FOG_COLOR
    "Clip Plane",                              // ESPT_CLIP_PLANE
    "Texture Bias",                            // ESPT_TEXTURE_BIAS
    "Point Size",                              // ESPT_POINT_SIZE
    "Model Matrix",                            // ESPT_MODEL_MATRIX
    "View Matrix",                             // ESPT_VIEW_MATRIX
    "Projection Matrix",                       // ESPT_PROJECTION_MATRIX
    "Model View Matrix",                       // ESPT_MODEL_VIEW_MATRIX
    "Model View Projection Matrix",            // ESPT_MODEL_VIEW_PROJECTION_MATRIX
    "Model Matrix Inverse",                    // ESPT_MODEL_MATRIX_INVERSE
    "View Matrix Inverse",                     // ESPT_VIEW_MATRIX_INVERSE
    "View Projection Matrix Inverse",          // ESPT_VIEW_PROJECTION_MATRIX_INVERSE
    "Model View Inverse",                      // ESPT_MODEL_VIEW_INVERSE
    "Model View Projection Inverse",           // ESPT_MODEL_VIEW_PROJECTION_INVERSE
    "Model Matrix Inverse Transpose",          // ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE
    "View Matrix Inverse Transpose",           // ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE
    "View Projection Matrix Inverse Transpose", // ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE
    "Model View Matrix Inverse Transpose",     // ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE
    "Model View Projection Inverse Transpose", // ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE
    "Model Matrix Transpose",                  // ESPT_MODEL_MATRIX_TRANSPOSE
    "View Matrix Transpose",                   // ESPT_VIEW_MATRIX_TRANSPOSE
    "Model View Matrix Transpose",             // ESPT_MODEL_VIEW_MATRIX_TRANSPOSE
    "Model View Projection Matrix Transpose",  // ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE
    "Projection Matrix Inverse",               // ESPT_PROJECTION_MATRIX_INVERSE
    "Projection Matrix Transpose",             // ESPT_PROJECTION_MATRIX_TRANSPOSE
    "Projection Matrix Inverse Transpose",     // ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE
    "Camera Near and Far",                     // ESPT_CAMERA_NEAR_AND_FAR
    "Eye Position",                            // ESPT_EYE_POSITION
    "Viewport",                                // ESPT_VIEWPORT
    "Viewport Dimensions",                     // ESPT_VIEWPORT_DIMENSIONS
    "Viewport Dimensions Inverse",             // ESPT_VIEWPORT_DIMENSIONS_INVERSE
    "Time",                                    // ESPT_TIME
    0};
// The 62 names and the null make 63 entries. Only the number is checked, so a new type needs its
// text at the position of its enumerator; a misplaced row would also register its key under the
// wrong type, because the dictionary takes the type from the row index.
static_assert(sizeof(ShaderParameterTypeNames) / sizeof(ShaderParameterTypeNames[0]) == ESPT_COUNT + 1,
              "one name per parameter type and the closing null");

// These texts are not registered in the dictionary, so the digits in names such as "float4x4" do
// not clash with the rule that keys hold none. The row order is the enumerator order, as for the
// parameter types above.
const char* const ShaderParameterValueTypeNames[] = {
    "ubyte",       // ESPVT_UBYTE
    "int",         // ESPVT_INT
    "int2",        // ESPVT_INT2
    "int3",        // ESPVT_INT3
    "int4",        // ESPVT_INT4
    "float",       // ESPVT_FLOAT
    "float2",      // ESPVT_FLOAT2
    "float3",      // ESPVT_FLOAT3
    "float4",      // ESPVT_FLOAT4
    "float2x2",    // ESPVT_FLOAT2X2
    "float3x3",    // ESPVT_FLOAT3X3
    "float4x4",    // ESPVT_FLOAT4X4
    "sampler2D",   // ESPVT_SAMPLER2D
    "sampler3D",   // ESPVT_SAMPLER3D
    "samplerCUBE", // ESPVT_SAMPLERCUBE
    "samplerRECT", // ESPVT_SAMPLERRECT
    "color",       // ESPVT_COLOR
    "colorf",      // ESPVT_COLORF
    "light",       // ESPVT_LIGHT
    0};
static_assert(sizeof(ShaderParameterValueTypeNames) / sizeof(ShaderParameterValueTypeNames[0]) == ESPVT_COUNT + 1,
              "one name per value type and the closing null");

// One spelling and the type it stands for. Keys are registered exactly as written, without
// normalisation, so each must already be in normal form: lower case, no digits, no brackets. A key
// such as "LightPos" would be stored but never found, since looked-up names arrive in lower case.
struct SParameterAlias {
    // Matching is exact, with no prefix or substring search: "time" is found but "u_time" is not.
    // Underscores and dots survive normalisation, which is why "eyepos" and "eye_pos" need
    // separate rows. The dictionary stores this pointer, so the text must live as long as the
    // program, as a literal does.
    const char* key;
    // Many keys may share a type: "matworld" and "matmodel" both give ESPT_MODEL_MATRIX. The
    // reverse does not hold, since a key repeated with another type would keep the type of its
    // first row.
    E_SHADER_PARAMETER_TYPE type;
};

// Registered in this order; "worldit", "lightdir" and "lightpos" appear twice
// and keep their first registration.
const SParameterAlias ParameterAliases[] = {
    {"matmodelt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matmodeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modelt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltransposed", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtransposed", ESPT_MODEL_MATRIX_TRANSPOSE},

    {"wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matwvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matmodelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matworldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojectionmatrix", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"modelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},

    {"matmodelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"matworldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"modelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"modelviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"worldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"worldviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},

    {"matmodelviewi", ESPT_MODEL_VIEW_INVERSE},
    {"matmodelviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"matworldviewi", ESPT_MODEL_VIEW_INVERSE},
    {"matworldviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewi", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewinverse", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewi", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewinverse", ESPT_MODEL_VIEW_INVERSE},

    {"wvpt", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},

    {"matviewprojectionit", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"viewprojectionit", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"viewprojectioninversetransposed", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},

    {"matprojectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninverse", ESPT_PROJECTION_MATRIX_INVERSE},

    {"matviewprojectioni", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matviewprojectioninv", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioni", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioninv", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioninverse", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},

    {"matviewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewinversetransposed", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},

    {"matmodelit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matworldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"modelinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},

    {"matmodelview", ESPT_MODEL_VIEW_MATRIX},
    {"matworldview", ESPT_MODEL_VIEW_MATRIX},
    {"worldviewmatrix", ESPT_MODEL_VIEW_MATRIX},
    {"worldview", ESPT_MODEL_VIEW_MATRIX},
    {"modelviewmatrix", ESPT_MODEL_VIEW_MATRIX},
    {"modelview", ESPT_MODEL_VIEW_MATRIX},

    {"viewmatrix", ESPT_VIEW_MATRIX},
    {"matview", ESPT_VIEW_MATRIX},
    {"view", ESPT_VIEW_MATRIX},

    {"matworldi", ESPT_MODEL_MATRIX_INVERSE},
    {"matworldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"matmodeli", ESPT_MODEL_MATRIX_INVERSE},
    {"matmodelinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldi", ESPT_MODEL_MATRIX_INVERSE},
    {"worldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldinverse", ESPT_MODEL_MATRIX_INVERSE},
    {"modeli", ESPT_MODEL_MATRIX_INVERSE},
    {"modelinv", ESPT_MODEL_MATRIX_INVERSE},
    {"modelinverse", ESPT_MODEL_MATRIX_INVERSE},

    {"matprojection", ESPT_PROJECTION_MATRIX},
    {"projectionmatrix", ESPT_PROJECTION_MATRIX},
    {"projection", ESPT_PROJECTION_MATRIX},

    {"matviewt", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"matviewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewt", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},

    {"matmodelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matmodelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matworldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matworldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_INVERSE},

    {"matprojectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontransposed", ESPT_PROJECTION_MATRIX_TRANSPOSE},

    {"matmodelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matworldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},

    {"matmodel", ESPT_MODEL_MATRIX},
    {"matworld", ESPT_MODEL_MATRIX},
    {"worldmatrix", ESPT_MODEL_MATRIX},
    {"world", ESPT_MODEL_MATRIX},

    {"matviewi", ESPT_VIEW_MATRIX_INVERSE},
    {"matviewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewi", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinverse", ESPT_VIEW_MATRIX_INVERSE},

    {"matmodelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},

    {"matprojectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectioninversetransposed", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},

    {"texture_bias", ESPT_TEXTURE_BIAS},
    {"sampler_bias", ESPT_TEXTURE_BIAS},

    {"pointsize", ESPT_POINT_SIZE},

    {"viewportdimension", ESPT_VIEWPORT_DIMENSIONS},
    {"viewportsize", ESPT_VIEWPORT_DIMENSIONS},

    {"eyepos", ESPT_EYE_POSITION},
    {"eye_pos", ESPT_EYE_POSITION},
    {"eyeposition", ESPT_EYE_POSITION},
    {"eye_position", ESPT_EYE_POSITION},
    {"cameraposition", ESPT_EYE_POSITION},
    {"camerapos", ESPT_EYE_POSITION},
    {"camera_position", ESPT_EYE_POSITION},
    {"camera_pos", ESPT_EYE_POSITION},

    {"camnearandfar", ESPT_CAMERA_NEAR_AND_FAR},

    {"time", ESPT_TIME},
    {"systemtime", ESPT_TIME},

    {"constant", ESPT_CONSTANT},

    {"viewportdimensioni", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"viewportdimensioninv", ESPT_VIEWPORT_DIMENSIONS_INVERSE},

    {"viewport", ESPT_VIEWPORT},

    {"light.specularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"lightspecularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light_specular_color", ESPT_LIGHT_SPECULAR_COLOR},

    {"lightdir", ESPT_LIGHT_DIRECTION},
    {"light.direction", ESPT_LIGHT_DIRECTION},
    {"light_direction", ESPT_LIGHT_DIRECTION},
    {"lightdirection", ESPT_LIGHT_DIRECTION},
    {"lightdir", ESPT_LIGHT_DIRECTION},

    {"light.spotcutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"light.spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"lightspotcutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"light_spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},

    {"light.ambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light.ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light_ambient_color", ESPT_LIGHT_AMBIENT_COLOR},

    {"lightcolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"lightdiffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light_diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},

    {"light.attenuation", ESPT_LIGHT_ATTENUATION},
    {"lightattenuation", ESPT_LIGHT_ATTENUATION},
    {"light_attenuation", ESPT_LIGHT_ATTENUATION},

    {"lightpos", ESPT_LIGHT_POSITION},
    {"light.position", ESPT_LIGHT_POSITION},
    {"light_position", ESPT_LIGHT_POSITION},
    {"lightposition", ESPT_LIGHT_POSITION},
    {"lightpos", ESPT_LIGHT_POSITION},

    {"light.spotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"lightspotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light_spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},

    {"fogcolor", ESPT_FOG_COLOR},
    {"fog_color", ESPT_FOG_COLOR},
    {"fog.color", ESPT_FOG_COLOR},

    {"fogstartend", ESPT_FOG_START_END},
    {"fog_startend", ESPT_FOG_START_END},
    {"fog_start_end", ESPT_FOG_START_END},
    {"fog.startend", ESPT_FOG_START_END},
    {"fog.start_end", ESPT_FOG_START_END},

    {"fogdensity", ESPT_FOG_DENSITY},
    {"fog_density", ESPT_FOG_DENSITY},
    {"fog.density", ESPT_FOG_DENSITY},

    {"mattexcoord", ESPT_TEXTURE_MATRIX},
    {"texture_matrix", ESPT_TEXTURE_MATRIX},
    {"texturematrix", ESPT_TEXTURE_MATRIX},

    {"textureenvcolor", ESPT_TEXTURE_ENV_COLOR},

    {"texture", ESPT_TEXTURE},
    {"sampler", ESPT_TEXTURE},

    {"emissioncolormaterial", ESPT_EMISSION_COLOR},
    {"emissioncolor", ESPT_EMISSION_COLOR},

    {"specularcolormaterial", ESPT_SPECULAR_COLOR},
    {"specularcolor", ESPT_SPECULAR_COLOR},

    {"diffusecolormaterial", ESPT_DIFFUSE_COLOR},
    {"diffusecolor", ESPT_DIFFUSE_COLOR},

    {"ambientcolormaterial", ESPT_AMBIENT_COLOR},
    {"ambientcolor", ESPT_AMBIENT_COLOR},

    {"shininesscolormaterial", ESPT_SHININESS},
    {"shininess", ESPT_SHININESS},
    {"specularpower", ESPT_SHININESS},

    {"weightmask", ESPT_WEIGHT_MASK},
    {"weight_mask", ESPT_WEIGHT_MASK},

    {"bone_texture_params", ESPT_BONE_TEXTURE_PARAMS},
    {"bonetextureparams", ESPT_BONE_TEXTURE_PARAMS},

    {"bone_quat", ESPT_BONE_QUATERNIONS},
    {"bonequat", ESPT_BONE_QUATERNIONS},

    {"bone_matrices", ESPT_BONE_MATRICES},
    {"bonematrices", ESPT_BONE_MATRICES},

    {"bone_texture", ESPT_BONE_TEXTURE},
    {"bonetexture", ESPT_BONE_TEXTURE},

    {"clipplane", ESPT_CLIP_PLANE},
    {"clip_plane", ESPT_CLIP_PLANE},

    {"sceneambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient_light", ESPT_SCENE_AMBIENT_LIGHT},
    {"sceneambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlightmodel", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light_model", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light", ESPT_SCENE_AMBIENT_LIGHT},

    {"alpharef", ESPT_ALPHA_REF},
    {"alpha_ref", ESPT_ALPHA_REF},

    {"colorgencolor", ESPT_COLORGEN_CONSTANT_COLOR},
};
// Counts rows, including the repeated keys. Adding or removing an alias means changing this number
// too, which guards against rows lost or doubled by accident.
static_assert(sizeof(ParameterAliases) / sizeof(ParameterAliases[0]) == 240, "the alias table has 240 entries");

// Open addressing over a power-of-two table, hashed while the name is
// normalised, so a lookup walks the name once and compares one key in the
// common case. Keys are all shorter than MaxKeyLength: a name whose
// normalised form is longer cannot match and needs no scratch memory.
const u32 MaxKeyLength = 63;
// Must stay a power of two, because slots are wrapped with "& (TableSize - 1)" instead of a
// division. With 1000 the mask would be 999, and a probe stepping on from slot 7 would land on
// slot 0 instead of slot 8, leaving parts of the table out of reach.
const u32 TableSize = 1024;

// An entry of the hash table. The hash and length are kept beside the key so that a probe can
// reject most other keys without touching their text. The slot does not own the key: it points to
// an alias literal or into the dictionary's lower-cased names.
struct SParameterTypeSlot {
    const char* key; // null: free
    u32 hash;
    u32 length;
    E_SHADER_PARAMETER_TYPE type;
};

// One FNV-1a step: xor the byte in, then multiply, with the u32 result wrapping as intended. The
// cast to u8 stops a char above 127 from being sign-extended where char is signed. For the single
// letter "a" the seed leads to 0xE40C292C, whose low ten bits select slot 300.
inline u32 hashStep(u32 hash, char c) { return (hash ^ (u8)c) * 16777619u; }
// The start value for insert and normaliseUniformName alike; if they differed, equal texts would
// get different hashes and no key would be found. It is also the hash of an empty text.
const u32 HashSeed = 2166136261u;

// The dictionary keeps its own lower-cased copies of the type names, so it
// never depends on the shared-string heap and works before the engine starts
// and after it stops.
class CParameterTypeDictionary {
public:
    // Registers the aliases before the type names, so an alias wins where both give the same key.
    // "texture" is such a case: it is already present when the type name "Texture" arrives, and
    // the second insert changes nothing.
    CParameterTypeDictionary() {
        for (const SParameterAlias& alias : ParameterAliases)
            insert(alias.key, alias.type);
        // Type names containing spaces keep them in their keys, so "Light Position" is found as
        // "light position". A GLSL identifier cannot contain a space, so for real uniforms only
        // one-word names such as "Color" and "Light" matter here.
        for (u32 type = 0; type < ESPT_COUNT; ++type) {
            m_lowerCaseNames[type] = ShaderParameterTypeNames[type];
            // Lower-cases the copy in place, leaving the display text untouched. The cast to
            // unsigned char is needed because std::tolower is undefined for negative values other
            // than EOF.
            for (char& c : m_lowerCaseNames[type])
                c = (char)std::tolower((unsigned char)c);
            // Comes after the lower-casing because the slot keeps the pointer from c_str(), and
            // the key is hashed at this moment. Changing the string later could leave the slot
            // with a stale pointer or a hash that no longer fits its text.
            insert(m_lowerCaseNames[type].c_str(), (E_SHADER_PARAMETER_TYPE)type);
        }
    }

    // Linear probing from the slot given by the low ten bits of the hash. The key needs no
    // terminating null, as only length bytes are compared, but the hash must be the one hashStep
    // gives for exactly those bytes. An empty key ends as ESPT_UNKNOWN, because no registered key
    // has length 0.
    E_SHADER_PARAMETER_TYPE find(const char* key, u32 length, u32 hash) const {
        // The loop has no bound of its own. It ends because the table keeps free slots, and the
        // mask carries it from slot 1023 back to slot 0.
        for (u32 i = hash & (TableSize - 1);; i = (i + 1) & (TableSize - 1)) {
            const SParameterTypeSlot& slot = m_slots[i];
            // Keys are never removed, so a free slot proves that the key was not registered:
            // insert would have used this slot at the latest.
            if (!slot.key)
                return ESPT_UNKNOWN;
            // The cheap comparisons come first, and the equal length also keeps memcmp within both
            // texts. Equal hashes alone prove nothing, since different texts can share one, so the
            // bytes decide.
            if (slot.hash == hash && slot.length == length && std::memcmp(slot.key, key, length) == 0)
                return slot.type;
        }
    }

private:
    // The first registration of a key wins.
    void insert(const char* key, E_SHADER_PARAMETER_TYPE type) {
        const u32 length = (u32)std::strlen(key);
        // A longer key could never be matched, because normaliseUniformName gives up on names that
        // keep more than 63 bytes.
        QUARN_ASSERT(length <= MaxKeyLength);
        // Hashes the key as it stands, with the same seed and step that normaliseUniformName
        // applies to the bytes it keeps. Any change to one of the two loops must be made in the
        // other as well.
        u32 hash = HashSeed;
        for (u32 k = 0; k < length; ++k)
            hash = hashStep(hash, key[k]);
        u32 i = hash & (TableSize - 1);
        // Follows the same probe order as find and stops at the first free slot or at an equal
        // key. A key whose own slot is taken by another moves on to the next one, so a key
        // starting at an occupied slot 300 is tried at 301.
        for (; m_slots[i].key; i = (i + 1) & (TableSize - 1))
            if (m_slots[i].hash == hash && m_slots[i].length == length && std::memcmp(m_slots[i].key, key, length) == 0)
                return;
        m_slots[i] = SParameterTypeSlot{key, hash, length, type};
    }

    // The empty braces set every key to null before the constructor body runs. Both probe loops
    // take null to mean a free slot, so without this initialiser they would read indeterminate
    // pointers.
    SParameterTypeSlot m_slots[TableSize] = {};
    // Storage behind the keys made from type names. The slots point into these strings, so they
    // must not change after construction, and a memberwise copy of the dictionary would still
    // point into the strings of its source.
    core::stringc m_lowerCaseNames[ESPT_COUNT];
};
// At most 240 + 62 = 302 keys against a limit of 512. This leaves free slots, which the unbounded
// loops in find and insert need in order to end, and it keeps the runs of occupied slots short.
static_assert(sizeof(ParameterAliases) / sizeof(ParameterAliases[0]) + ESPT_COUNT <= TableSize / 2,
              "the table stays at most half full");

// The local static is built on the first call, which C++ makes safe against several threads
// arriving at once. Later calls return the same constant object, so concurrent lookups need no
// lock.
const CParameterTypeDictionary& parameterTypeDictionary() {
    static const CParameterTypeDictionary dictionary;
    return dictionary;
}

// What normalisation does with each byte: drop it (digits), open or close
// a bracket, or keep its lower-case form (ASCII, as every key is).
const u8 DropByte = 0;
// The action codes share one byte with the characters to keep, so they occupy the lowest values,
// and any larger value is itself the character to write.
const u8 OpenBracket = 1;
// Has to remain the largest code, because normaliseUniformName recognises a kept character by
// "action > CloseBracket".
const u8 CloseBracket = 2;

// Classifies all 256 byte values in advance, so normalising costs one table access per byte. The
// constructor first fills in a default for every byte and then overwrites the exceptions, so the
// exceptions must come after the loop.
struct SNormaliseTable {
    SNormaliseTable() {
        // 'A' (65) becomes 'a' (97), and other bytes map to themselves for now. Bytes from 128 up
        // stay unchanged and are kept; as the keys are ASCII, a name with such a byte outside
        // brackets matches nothing.
        for (u32 c = 0; c < 256; ++c)
            action[c] = (c >= 'A' && c <= 'Z') ? (u8)(c + ('a' - 'A')) : (u8)c;
        // Digits are dropped so that numbered uniforms share one key: "sampler0" and "sampler12"
        // both become "sampler". The number itself is lost and does not reach the caller.
        for (u32 c = '0'; c <= '9'; ++c)
            action[c] = DropByte;
        // Control bytes 1 and 2 are kept like any other byte; no key holds
        // them or byte 3, so a name with them matches nothing either way.
        action[OpenBracket] = action[CloseBracket] = 3;
        // Replaces the default under which the bracket would have been kept as an ordinary
        // character.
        action[(u8)'['] = OpenBracket;
        action[(u8)']'] = CloseBracket;
    }
    // Indexed by the unsigned byte. Values 0 to 2 are action codes, and values from 3 up are the
    // byte to append to the result.
    u8 action[256];
};
const SNormaliseTable NormaliseTable;

// Drops bracketed text and digits, lower-cases the rest into out, hashing as
// it goes. A stray ']' makes the depth negative, which drops everything
// after it. False when the result would be longer than any key.
bool normaliseUniformName(const char* name, char (&out)[MaxKeyLength + 1], u32& length, u32& hash) {
    // Bracket nesting at the current byte; characters are kept only while it is exactly 0. In
    // "Light[2].Position" it rises to 1 at '[' and returns to 0 at ']', so 5 bytes before and 9
    // bytes after the index remain, giving a length of 14.
    int depth = 0;
    u32 n = 0;
    u32 h = HashSeed;
    for (const char* p = name; *p; ++p) {
        // Without the cast, a char above 127 would be a negative index where char is signed.
        const u8 action = NormaliseTable.action[(u8)*p];
        if (action > CloseBracket) {
            // Tests for non-zero rather than positive, so a negative depth drops characters too.
            // Brackets are still counted in that state.
            if (depth != 0)
                continue;
            // Checked before writing, and only for bytes that are kept: 63 of them pass and the
            // 64th fails. Dropped digits and bracketed text do not count, so a long name can still
            // fit. On failure length and hash are left as the caller set them.
            if (n == MaxKeyLength)
                return false;
            // No terminating null is written at any point, so the text in out is valid only
            // together with length.
            out[n++] = (char)action;
            // Hashes the lower-cased byte rather than the original one, since the keys were hashed
            // in lower case.
            h = hashStep(h, (char)action);
        } else if (action == OpenBracket) {
            // Nested brackets are counted, so in "a[b[1]]c" everything between the outer pair is
            // dropped and "ac" remains.
            ++depth;
        } else if (action == CloseBracket) {
            --depth;
        }
    }
    // Reached with n = 0 for an empty name or one made only of digits, which is a success with an
    // empty result; the lookup then answers ESPT_UNKNOWN.
    length = n;
    hash = h;
    return true;
}

} // namespace

// Chosen by the pointer type alone, as the argument is never read. Indexing the result with
// ESPT_UNKNOWN is not covered, as the table has rows only for the types counted by ESPT_COUNT.
const char* const* getStringsInternal(const E_SHADER_PARAMETER_TYPE*) { return ShaderParameterTypeNames; }
const char* const* getStringsInternal(const E_SHADER_PARAMETER_VALUE_TYPE*) { return ShaderParameterValueTypeNames; }

// Classifies by spelling alone, without looking at the uniform's value type. "LightColor" becomes
// "lightcolor" and gives ESPT_LIGHT_DIFFUSE_COLOR through its alias. A null, overlong or
// unregistered name gives ESPT_UNKNOWN, so the caller cannot tell these cases apart.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name) {
    if (!name)
        return ESPT_UNKNOWN;
    // Left uninitialised on purpose of speed or not, only its first length bytes may be read, and
    // only after normalisation has succeeded.
    char normalised[MaxKeyLength + 1];
    u32 length = 0;
    u32 hash = 0;
    if (!normaliseUniformName(name, normalised, length, hash))
        return ESPT_UNKNOWN;
    // The first name to get this far builds the dictionary; null and overlong names return earlier
    // and do not trigger it.
    return parameterTypeDictionary().find(normalised, length, hash);
}

} // namespace video
} // namespace quarn
