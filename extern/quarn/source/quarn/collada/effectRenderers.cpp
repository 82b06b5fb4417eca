// Renderers and materials from a database's effects.
//
// A renderer is built once per name through the driver's renderer manager
// and shared from then on. The build walks the effect list in order: the
// first effect opens every technique and parameter, later ones reuse the
// techniques and parameters of the same names and add what is new. Binds
// go in after all techniques of an effect are closed, so they find the
// manager's passes; defaults are set once the renderer is registered, by
// walking its parameters and the new-params side by side.
//
// The same value rules serve renderer defaults and material values: the
// element count must cover the parameter, the stored type must be one the
// parameter accepts, and each value type has its own way in (matrices with
// identity detection, samplers through the database's textures, lights as
// URLs the root resolves once the scene's lights exist).
//
// Scratch arrays come from the process buffer heap, which may grow past its
// size for the build; the manager keeps its own creation state on the
// general heap, so taking and freeing scratch between its calls is safe.

#include "quarn/collada/effectRenderers.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/SEffectList.h"
#include "quarn/collada/SProfileGLES2Traits.h"
#include "quarn/collada/SProfileNullTraits.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"

#include <cmath>
#include <cstring>

namespace quarn {
namespace collada {

namespace {

using video::CMaterialRendererManager;
typedef CMaterialRendererManager::STemporaryID TTemporaryID;
typedef db::SParameterDataRecord SData;

// New-param type codes, as messages name them.
const char* const NewParamTypeNames[SData::EC_COUNT] = {
    "int",      "int2",     "int3",      "int4",        "float",       "float2", "float3",
    "float4",   "float2x2", "float3x3",  "float4x4",    "sampler2D",   "sampler3D", "samplerCube",
    "samplerRect", "color", "colorf",    "light",       "surface",     "url",    "technique"};

// Codes come straight from the file's records, so one at or past EC_COUNT is answered with a fixed
// word instead of an index past the table.
const char* newParamTypeName(u32 code) { return code < SData::EC_COUNT ? NewParamTypeNames[code] : "unknown"; }

// Which new-param codes each renderer value type takes, one bit per code.
constexpr u32 bit(u32 code) { return 1u << code; }
// The enumerators must keep the order of NewParamTypeNames, because their values are the record
// codes themselves: C_FLOAT4 is 7, as "float4" is entry 7. Code 20, "technique", has no
// enumerator, so no row below can accept it.
enum : u32 {
    C_INT = 0, C_INT2, C_INT3, C_INT4, C_FLOAT, C_FLOAT2, C_FLOAT3, C_FLOAT4, C_F2X2, C_F3X3, C_F4X4,
    C_S2D, C_S3D, C_SCUBE, C_SRECT, C_COLOR, C_COLORF, C_LIGHT, C_SURFACE, C_URL
};
// Rows follow the value types and bits follow the record codes, two numberings that differ by one
// because ubyte comes first among the value types. The float3 row, for example, is row 7 and holds
// bits 6 and 7, so it takes float3 and float4 but not float2. A vector row lists its own width and
// wider ones, since missing components have no source.
const u32 Accepted[video::ESPVT_COUNT] = {
    0,                                                                        // ubyte
    bit(C_INT) | bit(C_INT2) | bit(C_INT3) | bit(C_INT4) | bit(C_FLOAT),      // int
    bit(C_INT2) | bit(C_INT3) | bit(C_INT4),                                  // int2
    bit(C_INT3) | bit(C_INT4),                                                // int3
    bit(C_INT4),                                                              // int4
    bit(C_INT) | bit(C_FLOAT) | bit(C_FLOAT2) | bit(C_FLOAT3) | bit(C_FLOAT4), // float
    bit(C_FLOAT2) | bit(C_FLOAT3) | bit(C_FLOAT4),                            // float2
    bit(C_FLOAT3) | bit(C_FLOAT4),                                            // float3
    bit(C_FLOAT4) | bit(C_COLOR) | bit(C_COLORF),                             // float4
    bit(C_F2X2),                                                              // float2x2
    bit(C_F3X3),                                                              // float3x3
    bit(C_F4X4),                                                              // float4x4
    bit(C_S2D),                                                               // sampler2D
    bit(C_S3D),                                                               // sampler3D
    bit(C_SCUBE),                                                             // samplerCUBE
    bit(C_SRECT),                                                             // samplerRECT
    bit(C_INT3) | bit(C_INT4) | bit(C_FLOAT3) | bit(C_FLOAT4) | bit(C_COLOR) | bit(C_COLORF), // color
    bit(C_INT3) | bit(C_INT4) | bit(C_FLOAT3) | bit(C_FLOAT4) | bit(C_COLOR) | bit(C_COLORF), // colorf
    bit(C_LIGHT) | bit(C_URL),                                                // light
};
static_assert(sizeof(Accepted) / sizeof(Accepted[0]) == video::ESPVT_COUNT, "one row per value type");

// Both range tests come before the lookup: the first keeps the row inside the table, the second
// keeps the shift below 32, where shifting a u32 further would be undefined. A code out of range
// is simply not accepted.
bool accepts(u32 valueType, u32 code) { return valueType < video::ESPVT_COUNT && code < 32 && (Accepted[valueType] & bit(code)); }

// Bytes of one stored element of a plain code: the value type's size, except
// that a stored matrix is its sixteen floats.
u32 storedElementSize(u32 code) {
    // The matrix case answers first because readMatrix takes 4 bytes for each of 16 floats, so
    // consecutive matrices must lie 64 bytes apart.
    if (code == SData::EC_FLOAT4X4)
        return 64;
    // Adding one turns a record code into its value type: float3 is code 6 and value type 7. The
    // bound is ESPVT_COUNT - 1 so that code + 1 still lands inside the size table; larger codes
    // answer 0.
    return code < video::ESPVT_COUNT - 1 ? video::detail::SShaderParameterTypeInspection::ValueTypeSize[code + 1] : 0;
}

// An absolute tolerance, applied to each element on its own and not to the matrix as a whole.
const f32 IdentityTolerance = 0.000001f;

// Decodes one stored matrix. The floats are little-endian words in the file, so each is assembled
// as an integer first and its bit pattern copied; a numeric cast would convert the integer's value
// instead.
core::matrix4 readMatrix(const u8* at) {
    f32 m[16];
    for (u32 i = 0; i < 16; ++i) {
        const u32 bits = core::readLE32(at + 4 * i);
        std::memcpy(&m[i], &bits, 4);
    }
    core::matrix4 matrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                         m[14], m[15]);
    // In a 4x4 array the diagonal sits at 0, 5, 10 and 15, the indices divisible by 5. Those must
    // be near 1 and the others near 0. The loop ends at the first element that fails, and a NaN
    // fails because its comparison is false.
    bool identity = true;
    for (u32 i = 0; i < 16 && identity; ++i)
        identity = i % 5 == 0 ? std::fabs(m[i] - 1.0f) <= IdentityTolerance : std::fabs(m[i]) <= IdentityTolerance;
    // Only the flag says identity; the elements stay as they were read, so a diagonal of 1.0000005
    // is flagged but not rounded to 1.
    matrix.setDefinitelyIdentityMatrix(identity);
    return matrix;
}

typedef video::detail::SShaderParameterTypeInspection Inspection;

// Sets the whole array of a number, vector or colour parameter from stored
// elements of value type source, stride bytes apart. What the parameter
// block converts itself goes straight in; a wider vector of the same kind
// gives its leading components; three or four numbers make a colour
// through float4, alpha 1 where it is missing.
template <class TTarget>
bool setConverted(TTarget& target, u16 id, const video::SShaderParameterDef& d, u32 source, const u8* data,
                  u32 stride) {
    typedef video::E_SHADER_PARAMETER_VALUE_TYPE E;
    // Here source is a value type, not a record code, so it can serve as a bit in the conversion
    // mask of the parameter's type. The exact type is tested separately and needs no bit in that
    // mask.
    if (source == d.valueType || (Inspection::Convertions[d.valueType] & bit(source)))
        return target.setParameterCvt(id, static_cast<E>(source), data, static_cast<s32>(stride));
    // The data is declared as the parameter's own type while the stride stays that of the stored
    // element. For float4 data going into a float2 parameter, elements start at 0, 16 and 32, and
    // the last 8 bytes of each are passed over. This relies on accepts() having refused narrower
    // vectors.
    if (Inspection::ValueTypeBaseType[d.valueType] == Inspection::ValueTypeBaseType[source])
        return target.setParameterCvt(id, static_cast<E>(d.valueType), data, static_cast<s32>(stride));
    // What is left is converted one element at a time. An int3 of (1, 0, 0) becomes (1.0, 0.0,
    // 0.0, 1.0): integers keep their numeric value and are not scaled, and the fourth component
    // stays at its initial 1.
    const bool integers = Inspection::ValueTypeBaseType[source] == video::ESPVT_INT;
    const u32 components = Inspection::ValueTypeArraySize[source];
    for (u32 k = 0; k < d.arraySize; ++k) {
        f32 v[4] = {0, 0, 0, 1};
        for (u32 c = 0; c < components && c < 4; ++c) {
            const u32 bits = core::readLE32(data + k * stride + 4 * c);
            // The word goes through s32 first so that negative integers keep their sign; float
            // words are copied bit for bit.
            if (integers)
                v[c] = static_cast<f32>(static_cast<s32>(bits));
            else
                std::memcpy(&v[c], &bits, 4);
        }
        // The first refused element ends the conversion, and the elements before it stay set.
        if (!target.setParameterCvt(id, k, core::vector4df(v[0], v[1], v[2], v[3])))
            return false;
    }
    return true;
}

// The value rules, for a renderer's defaults and a material's values alike.
// rendererName names the target in messages; code is the record's type.
template <class TTarget>
bool applyParameterValue(const CColladaDatabase& database, TTarget& target, const char* rendererName, u16 id,
                         const db::SParameterValuesRecord& p, u32 code, CRootSceneNode* root) {
    // An id the target doesn't know fails without a message, as there is no parameter name to
    // report.
    const video::SShaderParameterDef* d = target.getParameterDef(id);
    if (!d)
        return false;
    // The shared string may hold a null pointer, which must not reach a %s in the messages below.
    const char* name = d->name.c_str() ? d->name.c_str() : "";
    const u32 size = d->arraySize;
    // Surplus elements are allowed: four stored values for an array of three pass, and the first
    // three are used. Too few reject the whole parameter before anything is written, so an array
    // is not left half filled by a short record.
    if (p.elementCount() < size) {
        os::Printer::logf(ELL_ERROR, "Not enough elements in parameter array \"%s/%s\"", rendererName, name);
        return false;
    }
    if (!accepts(d->valueType, code)) {
        // The null pointer only selects the overload by its type; the result is the name table of
        // the value types. The target's type is range-checked before it indexes that table.
        const char* want = d->valueType < video::ESPVT_COUNT
                               ? video::getStringsInternal((const video::E_SHADER_PARAMETER_VALUE_TYPE*)0)[d->valueType]
                               : "unknown";
        os::Printer::logf(ELL_ERROR, "parameter type mismatch when setting \"%s/%s\": want %s, got %s", rendererName,
                          name, want, newParamTypeName(code));
        return false;
    }
    switch (d->valueType) {
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3:
        return true;
    case video::ESPVT_FLOAT4X4: {
        // A null answer means the elements don't fit the file. It counts as an error only when
        // size is not zero, because an empty array needs no data.
        const u8* data = SData::elements(p, size, 64);
        if (!data && size) {
            os::Printer::logf(ELL_ERROR, "parameter \"%s/%s\": matrices do not fit the file", rendererName, name);
            return false;
        }
        for (u32 k = 0; k < size; ++k)
            target.setParameter(id, k, readMatrix(data + 64 * k));
        return true;
    }
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT: {
        // The image, and its texture, of the file that holds the parameter.
        for (u32 k = 0; k < size; ++k) {
            // An element without an image is skipped, so it keeps the texture it already has, and
            // the elements after it are still handled.
            if (!database.getSamplerImage(p, k))
                continue;
            // Holding the texture in an intrusive_ptr keeps a reference to it until the parameter
            // has been set.
            const boost::intrusive_ptr<video::ITexture> texture(database.getSamplerTexture(p, k));
            target.setParameter(id, k, texture);
        }
        return true;
    }
    case video::ESPVT_LIGHT:
        for (u32 k = 0; k < size; ++k) {
            const char* url = SData::text(p, k);
            // An empty URL or a bare "#" names no light and ends the loop, so later elements of
            // the array are not looked at either. This is not an error and the parameter still
            // counts as applied.
            if (!url || !*url || std::strcmp(url, "#") == 0)
                break;
            // The root receives the target's address together with the id and the element, which
            // is what it needs to put the light in place later. Without a root the URL is dropped
            // and the call still succeeds.
            if (root)
                root->addURLToResolve(&target, id, k, url);
        }
        return true;
    default: {
        // Numbers, vectors and colours end up here. The type check above has already limited code
        // to kinds with a plain stored size, so the stride is the distance between real elements.
        const u32 stride = storedElementSize(code);
        const u8* data = SData::elements(p, size, stride);
        if (!data && size) {
            os::Printer::logf(ELL_ERROR, "parameter \"%s/%s\": values do not fit the file", rendererName, name);
            return false;
        }
        // An empty array succeeds before data, possibly null, is used. From here on the type is
        // passed as a value type, hence code + 1.
        return !size || setConverted(target, id, *d, code + 1, data, stride);
    }
    }
}

// An empty id tests false, and the build reads that as "not there yet" or "could not be opened".
// The scratch arrays serve one effect after another, so ids of the previous effect have to be
// wiped first.
void clear(TTemporaryID* ids, u32 count) {
    for (u32 i = 0; i < count; ++i)
        ids[i] = TTemporaryID();
}

// The light members are registered as the whole light they belong to.
bool isLightOrMember(u32 type) { return type == video::ESPT_LIGHT || video::isLightMemberParameterType(type); }

// Unpacks the state of one pass. Most fields are small bit groups in two words, while the colour,
// widths, offsets and stencil values have accessors of their own. The shift comes from the
// profile, which decides where the state lies in its pass record.
video::detail::renderpass::SRenderState passRenderState(const SRecord& pass, u32 shift) {
    typedef video::detail::renderpass::SRenderState S;
    const db::SPassStateRecord r = db::SPassStateRecord::of(pass, shift);
    const u32 a = r.wordA(), b = r.wordB();
    // Takes width bits of word starting at bit first. With a word of 0x5000, bits(a, 12, 3) shifts
    // to 5 and masks with 7, giving 5. The width must stay below 32 for the mask's shift to be
    // defined.
    const auto bits = [](u32 word, u32 first, u32 width) { return (word >> first) & ((1u << width) - 1u); };
    S state;
    // Both blend factors share one value, source in the low four bits and destination above them:
    // 0x54 means source 4 and destination 5.
    state.set(S::BlendFactorSrc, r.blendFactors() & 0xF);
    state.set(S::BlendFactorDest, r.blendFactors() >> 4);
    state.set(S::StencilFuncRef, r.stencilReference());
    state.set(S::StencilFuncMask, r.stencilMask());
    // The groups are not contiguous: bits 15 to 17 of a are not read here, nor is bit 24 of b, so
    // a position can't be worked out by adding up the widths before it.
    state.set(S::BlendEquation, bits(a, 12, 3));
    state.set(S::StencilFunc, bits(a, 18, 3));
    state.set(S::StencilOpFail, bits(a, 21, 3));
    state.set(S::StencilOpZFail, bits(a, 24, 3));
    state.set(S::StencilOpZPass, bits(a, 27, 3));
    state.set(S::CullFace, bits(a, 30, 2));
    state.set(S::DepthFunc, bits(b, 12, 3));
    state.set(S::PolygonModeFront, bits(b, 15, 2));
    state.set(S::PolygonModeBack, bits(b, 17, 2));
    state.set(S::BlendEnable, bits(b, 19, 1));
    state.set(S::CullFaceEnable, bits(b, 20, 1));
    state.set(S::FrontFace, bits(b, 21, 1));
    state.set(S::DepthTestEnable, bits(b, 22, 1));
    state.set(S::DepthMask, bits(b, 23, 1));
    state.set(S::PolygonOffsetFillEnable, bits(b, 25, 1));
    state.set(S::PolygonOffsetLineEnable, bits(b, 26, 1));
    state.set(S::PolygonOffsetPointEnable, bits(b, 27, 1));
    state.set(S::SampleAlphaToCoverageEnable, bits(b, 28, 1));
    state.set(S::SampleCoverageEnable, bits(b, 29, 1));
    state.set(S::SampleCoverageInvert, bits(b, 30, 1));
    state.setFlag(S::StencilTestEnable, r.stencilTest());
    state.blendColor = video::SColor(r.blendColor());
    state.lineWidth = r.lineWidth();
    state.pointSize = r.pointSize();
    state.polygonOffsetFactor = r.polygonOffsetFactor();
    state.polygonOffsetUnits = r.polygonOffsetUnits();
    state.sampleCoverageValue = r.sampleCoverageValue();
    return state;
}

// The build of one renderer from one profile block of each listed effect.
template <class TProfile>
class CRendererBuild {
public:
    // The build borrows everything it is given. The manager is dereferenced here, so the caller
    // must have checked that the driver has one, and both scratch arrays must hold the largest
    // technique and parameter counts among the listed effects.
    CRendererBuild(video::IVideoDriver* driver, const char* name, const SEffectList& effects, TTemporaryID* techniques,
                   TTemporaryID* parameters)
        : m_driver(driver), m_manager(*driver->getMaterialRendererManager()), m_name(name), m_effects(effects),
          m_techniques(techniques), m_parameters(parameters) {}

    // Must be called with n rising from 0 between the manager's begin and end. Index 0 means that
    // the renderer is still empty, so no names are looked up for it.
    void addEffect(u32 n) {
        const db::SProfileRecord profile = m_effects[n].effect.profile(TProfile::Profile);
        const SRecordArray techniques = profile.techniques();
        const SRecordArray parameters = profile.parameters();
        clear(m_techniques, techniques.count);
        bool binds = false;
        for (u32 i = 0; i < techniques.count; ++i) {
            db::STechniqueRecord technique;
            static_cast<SRecord&>(technique) = techniques[i];
            if (n > 0)
                m_techniques[i] = m_manager.getTechniqueID(technique.name());
            // An empty id means either the first effect or a name the renderer doesn't have yet. A
            // technique of a later effect whose name is already known is not built again, so its
            // passes and shaders come from the effect that brought it first.
            if (!m_techniques[i])
                m_techniques[i] = addTechnique(technique, parameters.count == 0, binds);
        }
        // Binds can exist without new-params, since a bind may name an engine-wide parameter.
        // Parameters go first because addBind looks their ids up by index.
        if (parameters.count || binds) {
            addParameters(n, parameters);
            addBinds(techniques, parameters);
        }
    }

private:
    // Returns an empty id when the manager refuses the technique, and addBinds then passes over
    // it. The deduce flag is set for effects that declare no parameters.
    TTemporaryID addTechnique(const db::STechniqueRecord& technique, bool deduce, bool& binds) {
        if (!m_manager.beginTechnique(technique.name(), true))
            return TTemporaryID();
        const SRecordArray passes = technique.passes(TProfile::PassSize);
        // Passes are added in record order, so index j also names the pass in addBinds. The binds
        // flag is shared by all techniques of the effect: once one pass has binds it stays true.
        for (u32 j = 0; j < passes.count; ++j) {
            m_manager.addRenderPass(TProfile::createShader(m_driver, passes[j]),
                                    passRenderState(passes[j], TProfile::StateShift));
            binds = binds || TProfile::binds(passes[j]).count != 0;
        }
        return m_manager.endTechnique(deduce, 0);
    }

    void addParameters(u32 n, const SRecordArray& parameters) {
        // Slot k belongs to new-param k of this effect, whether it was added or reused, because
        // binds refer to parameters by that index.
        clear(m_parameters, parameters.count);
        for (u32 k = 0; k < parameters.count; ++k) {
            db::SNewParamRecord parameter;
            static_cast<SRecord&>(parameter) = parameters[k];
            const core::SSharedString name(parameter.name());
            // Only a warning: the parameter is still registered, with its element count as the
            // array size.
            if (parameter.dimensions() > 1)
                os::Printer::logf(ELL_WARNING, "%s/%s: multidimensional parameters not supported yet", m_name,
                                  parameter.name());
            // A name known from an earlier effect keeps the type and array size it was first
            // registered with; the later record's own are not passed on.
            CMaterialRendererManager::SParameterRecord* record = n > 0 ? m_manager.getParameterIDInternal(name) : 0;
            if (!record)
                record = m_manager.addParameterInternal(
                    name, static_cast<video::E_SHADER_PARAMETER_TYPE>(parameter.shaderParameterType()),
                    video::ESPVT_UNKNOWN, parameter.elementCount(), true);
            m_parameters[k] = TTemporaryID(record);
        }
    }

    void addBinds(const SRecordArray& techniques, const SRecordArray& parameters) {
        for (u32 i = 0; i < techniques.count; ++i) {
            if (!m_techniques[i])
                continue;
            db::STechniqueRecord technique;
            static_cast<SRecord&>(technique) = techniques[i];
            const SRecordArray passes = technique.passes(TProfile::PassSize);
            // The pass index travels as a u8, so the loop stops at 256, where the cast would wrap
            // round to pass 0.
            for (u32 j = 0; j < passes.count && j < 256; ++j) {
                const SRecordArray binds = TProfile::binds(passes[j]);
                for (u32 b = 0; b < binds.count; ++b) {
                    db::SBindRecord bind;
                    static_cast<SRecord&>(bind) = binds[b];
                    addBind(technique.name(), m_techniques[i], static_cast<u8>(j), bind, parameters);
                }
            }
        }
    }

    void addBind(const char* techniqueName, TTemporaryID technique, u8 pass, const db::SBindRecord& bind,
                 const SRecordArray& parameters) {
        // The uniform is looked up in the shader the manager holds for this pass, so the index
        // bound below belongs to the shader that will be drawn with.
        const video::IShader* shader = m_manager.getPassShader(technique, pass);
        const u8 stageCode = TProfile::stage(bind);
        const video::E_SHADER_STAGE stage = static_cast<video::E_SHADER_STAGE>(stageCode);
        const u16 uniform =
            shader && stageCode < video::ESS_COUNT ? TProfile::findUniform(*shader, bind, stage) : u16(0xFFFF);
        // A missing shader or an unknown stage code also yields 0xFFFF, so the first test protects
        // the call on shader in the second. A bad bind is reported and skipped, and the remaining
        // binds still go in.
        if (uniform == 0xFFFF || uniform >= shader->getParameterCount(stage)) {
            os::Printer::logf(ELL_ERROR, "%s/%s: invalid bind symbol: %s", m_name, techniqueName ? techniqueName : "",
                              TProfile::symbolName(bind));
            return;
        }
        const video::SShaderParameterDef& def = shader->getParameterDefinitions(stage)[uniform];
        if (TProfile::kind(bind) == db::SBindRecord::KIND_GLOBAL) {
            const u16 global = globalParameter(bind.globalName(), def);
            if (global != CMaterialRendererManager::InvalidId)
                m_manager.bindGlobalParameter(global, technique, pass, uniform, stage);
            return;
        }
        // The index comes from the file and is checked against this effect's new-params before it
        // addresses either the records or m_parameters.
        const u32 v = bind.parameterIndex();
        if (v >= parameters.count) {
            os::Printer::logf(ELL_ERROR, "%s/%s: bind of %s names parameter %u of %u", m_name,
                              techniqueName ? techniqueName : "", TProfile::symbolName(bind), v, parameters.count);
            return;
        }
        db::SNewParamRecord parameter;
        static_cast<SRecord&>(parameter) = parameters[v];
        // A light is bound with the uniform's own type, because the uniform may be a single member
        // of the light and the bind has to say which. Other parameters are bound with the type
        // they were registered with, and are left unbound if the manager has no record for the id.
        if (parameter.valueType() == SData::EC_LIGHT)
            m_manager.bindParameter(m_parameters[v], static_cast<video::E_SHADER_PARAMETER_TYPE>(def.type), technique,
                                    pass, uniform, stage);
        else if (const CMaterialRendererManager::SParameterRecord* record = m_manager.getParameterDef(m_parameters[v]))
            m_manager.bindParameter(m_parameters[v], static_cast<video::E_SHADER_PARAMETER_TYPE>(record->type),
                                    technique, pass, uniform, stage);
    }

    // The engine-wide parameter of that name, registered after the uniform
    // when it is new.
    u16 globalParameter(const char* name, const video::SShaderParameterDef& uniform) {
        video::CGlobalMaterialParameterManager* globals = m_driver->getGlobalMaterialParameterManager();
        if (!name || !globals) {
            os::Printer::logf(ELL_ERROR, "%s: engine-wide bind without a parameter name", m_name);
            return CMaterialRendererManager::InvalidId;
        }
        // An existing parameter is taken by name alone; its type is not compared with the uniform
        // here. Several renderers naming the same parameter therefore share one id.
        const u16 existing = globals->getId(name);
        if (existing != CMaterialRendererManager::InvalidId)
            return existing;
        // The first uniform to name a light may be just one of its members. Registering that
        // member's type would tie the shared parameter to it, so type and value type are raised to
        // the whole light, while array size and sub id still come from the uniform.
        const bool light = isLightOrMember(uniform.type);
        const u16 added = globals->addParameter(
            name, static_cast<video::E_SHADER_PARAMETER_TYPE>(light ? u32(video::ESPT_LIGHT) : uniform.type),
            static_cast<video::E_SHADER_PARAMETER_VALUE_TYPE>(light ? u32(video::ESPVT_LIGHT) : uniform.valueType),
            uniform.arraySize, uniform.subId);
        if (added == CMaterialRendererManager::InvalidId)
            os::Printer::logf(ELL_ERROR, "%s: engine-wide parameter %s cannot take uniform %s", m_name, name,
                              uniform.name.c_str() ? uniform.name.c_str() : "");
        return added;
    }

    video::IVideoDriver* m_driver;
    CMaterialRendererManager& m_manager;
    const char* m_name;
    const SEffectList& m_effects;
    // Ids of the effect being added, in the order of its records. Their contents are good for one
    // addEffect call only.
    TTemporaryID* m_techniques;
    TTemporaryID* m_parameters;
};

// Renderer parameters and new-params are walked side by side: a match sets
// the default and moves to the next renderer parameter, a miss moves to the
// next new-param, crossing into the next effect's when one runs out.
template <class TProfile>
void setDefaults(video::CMaterialRenderer& renderer, const SEffectList& effects, CRootSceneNode* root) {
    // This needs the renderer to list its parameters in the order they were registered. With
    // renderer parameters a, b, c and effects (a, b) and (a, c): a and b match in the first
    // effect, its list runs out, then a is passed over in the second and c matches. The new-param
    // index only moves forward, so one that was passed over is not tried again.
    u16 r = 0;
    u32 k = 0;
    for (u32 n = 0; n < effects.size() && r < renderer.getParameterCount();) {
        const SRecordArray parameters = effects[n].effect.profile(TProfile::Profile).parameters();
        if (k >= parameters.count) {
            ++n;
            k = 0;
            continue;
        }
        db::SNewParamRecord parameter;
        static_cast<SRecord&>(parameter) = parameters[k];
        const video::SShaderParameterDef* def = renderer.getParameterDef(r);
        const char* name = parameter.name();
        if (def && def->name.c_str() && name && std::strcmp(def->name.c_str(), name) == 0) {
            // Samplers need the database of the effect that holds the record, not that of the
            // first effect. The result is not used: a refused default doesn't keep the later ones
            // from being set.
            setMaterialParameter(effects[n].database, renderer, r, parameter, root);
            ++r;
        } else {
            ++k;
        }
    }
}

template <class TProfile>
u32 largest(const SEffectList& effects, bool techniques) {
    // Scratch is reused from effect to effect, so it has to fit the largest single count and not
    // the sum. An empty list gives 0.
    u32 most = 0;
    for (u32 n = 0; n < effects.size(); ++n) {
        const db::SProfileRecord profile = effects[n].effect.profile(TProfile::Profile);
        const u32 count = techniques ? profile.techniques().count : profile.parameters().count;
        most = count > most ? count : most;
    }
    return most;
}

} // namespace

boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase& database,
                                                                      video::IVideoDriver* driver, const char* name,
                                                                      const SEffectList& effects,
                                                                      CRootSceneNode* root) {
    if (!driver)
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    // The tests run in order: a low bit wins over the others, so a type of 0x9 gets no renderer
    // although it also has a bit of 0x18. The null profile needs a type of exactly 0.
    const u32 type = static_cast<u32>(driver->getDriverType());
    // Types of the fixed-function families and unknown ones get no renderer.
    if (type & 0x7)
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    if (type & 0x18)
        return createMaterialRendererForProfile<SProfileGLES2Traits>(database, driver, name, effects, root);
    if (type == 0)
        return createMaterialRendererForProfile<SProfileNullTraits>(database, driver, name, effects, root);
    return boost::intrusive_ptr<video::CMaterialRenderer>();
}

// The database argument has no name because each entry of the list carries its own, which
// setDefaults uses.
template <class TProfile>
boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile(const CColladaDatabase&,
                                                                                video::IVideoDriver* driver,
                                                                                const char* name,
                                                                                const SEffectList& effects,
                                                                                CRootSceneNode* root) {
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : 0;
    if (effects.empty() || !manager || !name)
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    // Declared before the arrays, so it is destroyed after them and the excess stays enabled for
    // as long as they live.
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    // The extra element keeps the request above zero when no effect has techniques or parameters,
    // so a null array below stands for a failed allocation.
    core::SScopedProcessArray<TTemporaryID> techniques(largest<TProfile>(effects, true) + 1);
    core::SScopedProcessArray<TTemporaryID> parameters(largest<TProfile>(effects, false) + 1);
    if (!techniques || !parameters) {
        os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    }
    const bool begun = manager->beginMaterialRenderer(name, true);
    if (begun) {
        CRendererBuild<TProfile> build(driver, name, effects, techniques, parameters);
        for (u32 n = 0; n < effects.size(); ++n)
            build.addEffect(n);
    }
    // A refused begin leaves the manager as it was: ending it then would
    // finish whatever other renderer is under construction.
    if (!begun) {
        // A renderer already registered under the name is a normal outcome and is handed back as
        // it is, without setting its defaults again.
        if (const boost::intrusive_ptr<video::CMaterialRenderer> existing = manager->get(manager->getId(name)))
            return existing;
        os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    }
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = manager->get(manager->endMaterialRenderer());
    if (renderer) {
        // Defaults are addressed by the finished renderer's parameter indices, so they have to
        // wait until the manager has ended the build and given out its id.
        setDefaults<TProfile>(*renderer, effects, root);
        return renderer;
    }
    os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
    return boost::intrusive_ptr<video::CMaterialRenderer>();
}

// The template's body lives in this source file, so other units can link only against the profiles
// instantiated here. A new profile needs a line of its own.
template boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile<SProfileNullTraits>(
    const CColladaDatabase&, video::IVideoDriver*, const char*, const SEffectList&, CRootSceneNode*);
template boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile<SProfileGLES2Traits>(
    const CColladaDatabase&, video::IVideoDriver*, const char*, const SEffectList&, CRootSceneNode*);

bool setMaterialParameter(const CColladaDatabase& database, video::CMaterialRenderer& renderer, u16 id,
                          const db::SNewParamRecord& parameter, CRootSceneNode* root) {
    return applyParameterValue(database, renderer, renderer.getName(), id, parameter, parameter.valueType(), root);
}

boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& database, video::IVideoDriver*,
                                                      const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                      const db::SMaterialRecord& material, CRootSceneNode* root) {
    // Neither an absent renderer nor an empty record is reported; the caller just gets a null
    // pointer.
    if (!renderer || !material)
        return boost::intrusive_ptr<video::CMaterial>();
    const boost::intrusive_ptr<video::CMaterial> result = video::CMaterial::allocate(renderer, material.id());
    if (!result)
        return result;
    const SRecordArray parameters = material.setParameters();
    for (u32 k = 0; k < parameters.count; ++k) {
        db::SSetParamRecord parameter;
        static_cast<SRecord&>(parameter) = parameters[k];
        // A record without a name gets the same 0xFFFF as an unknown one, so both go on to the
        // technique check below.
        const u16 id = parameter.name() ? renderer->getParameterID(parameter.name(), 0) : u16(0xFFFF);
        if (id != 0xFFFF) {
            // A match by name settles the record, whatever its type. A value that is refused
            // leaves the others unaffected, and the material is still returned.
            applyParameterValue(database, *result, renderer->getName(), id, parameter, parameter.valueType(), root);
            continue;
        }
        if (parameter.valueType() != SData::EC_TECHNIQUE)
            continue;
        const u8 technique = renderer->getTechniqueID(SData::techniqueName(parameter));
        // A technique index at or past the count is ignored and the material keeps its base
        // technique. With several technique records, the last one that names a valid technique
        // decides.
        if (technique < renderer->getTechniqueCount())
            result->setBaseTechnique(technique);
    }
    return result;
}

} // namespace collada
} // namespace quarn
