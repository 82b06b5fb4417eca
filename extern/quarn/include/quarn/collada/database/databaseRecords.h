#pragma once

#include "quarn/collada/database/SRecord.h"

#include <cstdint>

// The records of a binary Collada database, as typed views over the image:
// sizes and field offsets of the stored form, and getters that name them.
namespace quarn {
namespace collada {
namespace db {

// Element sizes the arrays are stepped by.
enum E_RECORD_SIZE : u32 {
    ERS_ROOT = 188,
    ERS_INSTANCE_ENTRY = 8,
    ERS_VISUAL_SCENE = 16,
    ERS_NODE = 80,
    ERS_CAMERA = 28,
    ERS_LIGHT = 24,
    ERS_LIGHT_PARAMETERS = 20,
    ERS_IMAGE = 20,
    ERS_EFFECT = 116,
    ERS_MATERIAL = 36,
    ERS_GEOMETRY = 16,
    ERS_CONTROLLER = 12,
    ERS_EMITTER = 144,
    ERS_QNPS_EMITTER = 232,
    ERS_FORCE = 16,
    ERS_CORONAS = 36,
    ERS_ANIMATION = 32,
    ERS_CLIP = 12,
    ERS_INSTANCE_MATERIAL = 60,
    ERS_MESH = 44,
    ERS_VERTEX_SOURCE = 20,
    ERS_INTERLEAVED = 44,
    ERS_QUANTIZATION = 24,
    ERS_PRIMITIVE_GROUP = 56,
    ERS_TECHNIQUE = 12,
    ERS_NULL_PASS = 224,
    ERS_GLES2_PASS = 116,
    ERS_NEW_PARAM = 24,
    ERS_SET_PARAM = 24,
    ERS_BIND = 12,
    ERS_SKIN = 156,
    ERS_MORPH = 32,
    ERS_SAMPLER = 28,
    ERS_CHANNEL = 16,
    ERS_DEFAULT_VALUE = 12,
    ERS_OFFSET_SCALE = 12,
    ERS_SEGMENT = 24,
    ERS_KEY_DATA_HEAD = 4,
    ERS_KEY_DATA_SOURCE = 8,
    ERS_EVENTS_TRACK = 24,
    ERS_EVENT_LIST = 8,
    ERS_MATRIX = 64,
    ERS_JOINT_BOX = 24,
    // Instance records: the common head, and the kinds with materials or factory strings.
    ERS_INSTANCE = 12,
    ERS_INSTANCE_WITH_MATERIALS = 24,
    ERS_INSTANCE_EMITTER = 32,
    // The modular skin's instance, and its category and module entries.
    ERS_INSTANCE_MODULAR_SKIN = 24,
    ERS_MODULAR_SKIN_CATEGORY = 16,
    ERS_MODULAR_SKIN_MODULE = 8,
};

// The root's libraries, in the root's order; each is a counted array.
enum E_LIBRARY {
    EL_ANIMATIONS = 0,
    EL_CLIPS,
    EL_CAMERAS,
    EL_LIGHTS,
    EL_IMAGES,
    EL_EFFECTS,
    EL_MATERIALS,
    EL_GEOMETRIES,
    EL_CONTROLLERS,
    EL_EMITTERS,
    EL_QNPS_EMITTERS,
    EL_FORCES,
    EL_CORONAS,
    EL_VISUAL_SCENES,
    EL_COUNT
};

struct SLibraryLayout {
    u32 offset;      // of the count in the root
    u32 elementSize;
    u32 idOffset;    // where each element keeps its id
    const char* name;
};
extern const SLibraryLayout LibraryLayouts[EL_COUNT];

// Kinds of scene and node instance entries.
enum E_INSTANCE_KIND : u32 {
    EIK_CAMERA = 1,
    EIK_CONTROLLER = 2,
    EIK_GEOMETRY = 3,
    EIK_LIGHT = 4,
    EIK_VISUAL_SCENE = 6,
    EIK_EMITTER = 9,
    EIK_QNPS_EMITTER = 10,
    EIK_CORONAS = 11,
    EIK_FORCE = 12,
    EIK_MODULAR_SKIN = 13,
};

// Vertex-input lists of instance materials: which mesh attribute feeds each
// shader attribute slot, per technique and pass. The loading pass leaves
// them unchecked, so they are read only through the bounded getters (a part
// that does not fit reads as null or empty).
//
// An instance material keeps one list per driver family; the value is the
// list's field offset in the record.
enum E_VERTEX_INPUT_FAMILY : u32 {
    EVIF_NONE = 0,
    EVIF_TYPES_20_40 = 20,   // driver types with bit 0x20 or 0x40
    EVIF_TYPES_1_2_4 = 28,   // bit 0x1, 0x2 or 0x4
    EVIF_GLES2 = 36,         // bit 0x8 or 0x10
    EVIF_TYPES_100_200 = 44, // bit 0x100 or 0x200
};
// The list a driver of that type takes; none for the null driver (0) and
// types of no family. The low bits are tested first, as the renderer
// profiles choose.
inline E_VERTEX_INPUT_FAMILY vertexInputFamily(u32 driverType) {
    if (driverType & 0x7)
        return EVIF_TYPES_1_2_4;
    if (driverType & 0x18)
        return EVIF_GLES2;
    if (driverType & 0x60)
        return EVIF_TYPES_20_40;
    if (driverType & 0x300)
        return EVIF_TYPES_100_200;
    return EVIF_NONE;
}

enum : u32 { ERS_VERTEX_INPUT_ENTRY = 12, ERS_VERTEX_INPUT_PASS = 12, ERS_VERTEX_INPUT_PAIR = 2 };

// One pass's bindings: pairs of bytes (shader attribute slot, mesh vertex attribute).
struct SVertexInputPassRecord : SRecord {
    u32 storedPairCount() const { return u32At(4); }
    SRecordArray pairs() const { return array(4, 8, ERS_VERTEX_INPUT_PAIR); }
};

// The bindings of the passes of one technique, named.
struct SVertexInputEntryRecord : SRecord {
    const char* technique() const { return text(0); }
    u32 storedPassCount() const { return u32At(4); }
    SRecordArray passes() const { return array(4, 8, ERS_VERTEX_INPUT_PASS); }
};

struct SInstanceMaterialRecord : SRecord {
    const char* externalFile() const { return text(0); }
    const char* url() const { return text(4); }
    s32 materialIndex() const { return s32At(8); }
    // The entries of a family's list; the stored count tells an empty list
    // from one that does not fit.
    u32 storedVertexInputCount(E_VERTEX_INPUT_FAMILY family) const { return u32At(family); }
    SRecordArray vertexInputs(E_VERTEX_INPUT_FAMILY family) const {
        return array(family, family + 4, ERS_VERTEX_INPUT_ENTRY);
    }
};

// An instance record of any kind but the modular skin.
struct SInstanceRecord : SRecord {
    const char* externalFile() const { return text(0); }
    const char* url() const { return text(4); }
    // Geometry, controller, emitters and coronas only.
    SRecordArray materials() const { return array(12, 16, ERS_INSTANCE_MATERIAL); }
    s32 layer() const { return s32At(20); }
};

struct SInstanceModularSkinRecord;

struct SInstanceEntry : SRecord {
    u32 kind() const { return u32At(0); }
    // Kind EIK_MODULAR_SKIN only.
    SInstanceModularSkinRecord modularSkin() const;
    SInstanceRecord record() const {
        SInstanceRecord r;
        static_cast<SRecord&>(r) = pointer(4, ERS_INSTANCE);
        return r;
    }
};

// One slot description of a modular skin: a name, the name of its default
// module, and its modules, each a controller instance of the same database.
struct SModularSkinCategoryRecord : SRecord {
    const char* name() const { return text(0); }
    const char* defaultModule() const { return text(4); }
    u32 moduleCount() const { return u32At(8); }
    SRecordArray modules() const { return array(8, 12, ERS_MODULAR_SKIN_MODULE); }
    // Module m's controller instance (m below the count).
    SInstanceRecord module(u32 m) const {
        SInstanceRecord r;
        static_cast<SRecord&>(r) = modules()[m].pointer(4, ERS_INSTANCE_WITH_MATERIALS);
        return r;
    }
    // A module's name: its instance's URL.
    const char* moduleName(u32 m) const { return module(m).url(); }
};

// The instance of kind 13: C named categories, then E extra slots described
// by the entries after them (C + E entries in all), and the layer of the
// node that shows the mesh. It has no external file or URL of its own.
struct SInstanceModularSkinRecord : SRecord {
    u32 categoryCount() const { return data ? u32At(0) : 0; }
    u32 extraSlotCount() const { return data ? u32At(8) : 0; }
    u32 slotCount() const { return categoryCount() + extraSlotCount(); }
    // Entry i, i below slotCount.
    SModularSkinCategoryRecord category(u32 i) const {
        SModularSkinCategoryRecord r;
        static_cast<SRecord&>(r) = pointer(4, ERS_MODULAR_SKIN_CATEGORY * slotCount());
        r.stored += ERS_MODULAR_SKIN_CATEGORY * i;
        r.data += ERS_MODULAR_SKIN_CATEGORY * i;
        return r;
    }
    s32 layer() const { return s32At(20); }
};

inline SInstanceModularSkinRecord SInstanceEntry::modularSkin() const {
    SInstanceModularSkinRecord r;
    static_cast<SRecord&>(r) = pointer(4, ERS_INSTANCE_MODULAR_SKIN);
    return r;
}

struct SNodeRecord : SRecord {
    const char* id() const { return text(0); }
    const char* name() const { return text(4); }
    const char* scopeId() const { return text(8); }
    f32 position(u32 axis) const { return f32At(12 + 4 * axis); }
    f32 rotation(u32 component) const { return f32At(24 + 4 * component); }
    f32 scale(u32 axis) const { return f32At(40 + 4 * axis); }
    bool visible() const { return u32At(52) != 0; }
    SRecordArray children() const { return array(56, 60, ERS_NODE); }
    SRecordArray instances() const { return array(64, 68, ERS_INSTANCE_ENTRY); }
    bool hasBillboard() const { return u32At(76) != 0; }
    // A record whose first field is a text, or null.
    SRecord userProperty() const { return pointer(72, 4); }
    // The billboard settings (32 bytes), or null also when they do not fit.
    SRecord billboard() const { return pointer(76, 32); }
};

struct SVisualSceneRecord : SRecord {
    const char* id() const { return text(0); }
    const char* name() const { return text(4); }
    SRecordArray nodes() const { return array(8, 12, ERS_NODE); }
};

struct SCameraRecord : SRecord {
    const char* id() const { return text(0); }
    bool orthographic() const { return u32At(4) != 0; }
    f32 fieldOfView() const { return f32At(8); }
    f32 aspectRatio() const { return f32At(12); }
    f32 nearPlane() const { return f32At(16); }
    f32 farPlane() const { return f32At(20); }
    const char* targetUrl() const { return text(24); }
};

struct SLightRecord : SRecord {
    const char* id() const { return text(0); }
    u32 type() const { return u32At(8); }
    u8 color(u32 channel) const { return u8At(12 + channel); }
    f32 intensity() const { return f32At(16); }
    // Constant, linear and quadratic attenuation, falloff angle and exponent.
    f32 parameter(u32 index) const { return pointer(20, ERS_LIGHT_PARAMETERS).f32At(4 * index); }
};

struct SImageRecord : SRecord {
    // Only texture images get a texture; an animated one makes the database
    // build an animator.
    enum E_KIND : u32 { EK_TEXTURE = 0, EK_ANIMATED = 1 };
    const char* id() const { return text(0); }
    const char* fileName() const { return text(8); }
    u32 kind() const { return u32At(12); }
};

struct SPassRecord : SRecord {
    // OpenGL ES 2 passes only.
    const char* vertexShader() const { return text(4); }
    const char* vertexDefines() const { return text(12); }
    const char* fragmentShader() const { return text(16); }
    const char* fragmentDefines() const { return text(24); }
    SRecordArray binds() const { return array(108, 112, ERS_BIND); }
};

struct STechniqueRecord : SRecord {
    const char* name() const { return text(0); }
    // Passes are 224 bytes in the null driver's block, 116 in the GL ES 2 one.
    SRecordArray passes(u32 passSize) const { return array(4, 8, passSize); }
};

// The values of an effect's new-param or a material's set-param: the element
// count and the value data lie at the same offsets in both.
struct SParameterValuesRecord : SRecord {
    // Value types whose values are sampler records (sampler2D to samplerRect).
    static constexpr u32 FIRST_SAMPLER_TYPE = 11, LAST_SAMPLER_TYPE = 14;
    static bool isSamplerType(u32 valueType) {
        return valueType >= FIRST_SAMPLER_TYPE && valueType <= LAST_SAMPLER_TYPE;
    }

    const char* name() const { return text(0); }
    // 0 when the count pointer is missing.
    u32 elementCount() const {
        const SRecord count = pointer(16, 4);
        return count ? count.u32At(0) : 0;
    }
    // Sampler types: the image element k uses, as an index into the images
    // library, -1 for none. The sampler record keeps it in its first field.
    s32 samplerImage(u32 element) const {
        return pointer(20, 4 * (element + 1)).pointer(4 * element, 4).s32At(0);
    }
};

// An effect parameter (24 bytes).
struct SNewParamRecord : SParameterValuesRecord {
    u32 valueType() const { return u32At(4); }
    u32 shaderParameterType() const { return u32At(8); }
    u32 dimensions() const { return u32At(12); }
};

// A material's override of an effect parameter (24 bytes).
struct SSetParamRecord : SParameterValuesRecord {
    const char* secondName() const { return text(4); }
    u32 valueType() const { return u32At(8); }
};

// One of the effect's four profile blocks.
struct SProfileRecord : SRecord {
    SRecordArray techniques() const { return array(0, 4, ERS_TECHNIQUE); }
    SRecordArray parameters() const { return array(8, 12, ERS_NEW_PARAM); }
};

struct SEffectRecord : SRecord {
    enum E_PROFILE { EP_NULL = 0, EP_GLES2, EP_BLOCK2, EP_BLOCK3, EP_COUNT };
    static u32 profileOffset(u32 profile) {
        static const u32 Offsets[EP_COUNT] = {8, 32, 60, 88};
        return Offsets[profile];
    }
    static u32 passSize(u32 profile) { return profile == EP_NULL ? u32(ERS_NULL_PASS) : u32(ERS_GLES2_PASS); }

    const char* id() const { return text(0); }
    SProfileRecord profile(u32 which) const {
        SProfileRecord p;
        p.container = container;
        p.stored = stored + profileOffset(which);
        p.data = data + profileOffset(which);
        return p;
    }
};

struct SMaterialRecord : SRecord {
    const char* id() const { return text(0); }
    const char* effectFile() const { return text(8); }
    const char* effectUrl() const { return text(12); }
    SRecordArray setParameters() const { return array(16, 20, ERS_SET_PARAM); }
    // Index into the effects library; -1 for an effect of another database.
    s32 effectIndex() const { return s32At(24); }
};

// Effect passes and their binds, for building renderers: the render-state
// fields at their GL ES 2 offsets (a null-driver pass holds them 112 bytes
// later), the binds of either form, and parameter values by kind.
struct SPassStateRecord : SRecord {
    static constexpr u32 NULL_PASS_SHIFT = 112;
    u8 blendFactors() const { return u8At(28); }
    u8 stencilReference() const { return u8At(30); }
    u8 stencilMask() const { return u8At(31); }
    u32 wordA() const { return u32At(36); }
    u32 wordB() const { return u32At(40); }
    bool stencilTest() const { return (u32At(44) & 1u) != 0; }
    u32 blendColor() const { return u32At(48); }
    f32 lineWidth() const { return f32At(68); }
    f32 pointSize() const { return f32At(72); }
    f32 polygonOffsetFactor() const { return f32At(76); }
    f32 polygonOffsetUnits() const { return f32At(80); }
    f32 sampleCoverageValue() const { return f32At(84); }

    static SPassStateRecord of(const SRecord& pass, u32 shift) {
        SPassStateRecord r;
        r.container = pass.container;
        r.stored = pass.stored + shift;
        r.data = pass.data + shift;
        return r;
    }
};

struct SBindRecord : SRecord {
    // Binds of this kind feed an engine-wide parameter named by the value.
    static constexpr u8 KIND_GLOBAL = 1;
    // GL ES 2 form: the uniform by name.
    const char* uniformName() const { return text(0); }
    u8 glesKind() const { return u8At(4); }
    u8 glesStage() const { return u8At(5); }
    // Null-driver form: the uniform by parameter type.
    u16 uniformType() const { return static_cast<u16>(u8At(0) | u8At(1) << 8); }
    u8 nullKind() const { return u8At(2); }
    u8 nullStage() const { return u8At(3); }
    // The value: an engine-wide parameter's name, or an index into the
    // profile's new-params.
    const char* globalName() const { return text(8); }
    u32 parameterIndex() const { return u32At(8); }
};

// Null-driver passes keep their binds after the render state.
inline SRecordArray nullPassBinds(const SRecord& pass) { return pass.array(216, 220, ERS_BIND); }

// The stored values of a new-param or set-param, by kind.
struct SParameterDataRecord {
    // New-param type codes that need more than plain elements.
    enum E_CODE : u32 {
        EC_FLOAT4X4 = 10, EC_LIGHT = 17, EC_SURFACE = 18, EC_URL = 19, EC_TECHNIQUE = 20, EC_COUNT = 21
    };
    // elements elements of elementSize bytes; null unless they all fit.
    static const u8* elements(const SRecord& parameter, u32 elements, u32 elementSize) {
        const u64 bytes = u64(elements) * elementSize;
        if (!elements || bytes > 0xFFFFFFFFu)
            return 0;
        return parameter.pointer(20, static_cast<u32>(bytes)).data;
    }
    // Text k of a light or URL array; null when it does not fit.
    static const char* text(const SRecord& parameter, u32 k) {
        const SRecord texts = parameter.pointer(20, 4 * (k + 1));
        return texts ? texts.text(4 * k) : 0;
    }
    // The name a technique value points to; null when unreadable.
    static const char* techniqueName(const SRecord& parameter) {
        const SRecord value = parameter.pointer(20, 8);
        return value ? value.text(4) : 0;
    }
};

// A particle emitter: only what loading reads of it.
struct SEmitterRecord : SRecord {
    // The shape comes from a node of the scene.
    static constexpr u32 SHAPE_FROM_NODE = 2;
    const char* id() const { return text(0); }
    u32 shapeKind() const { return u32At(80); }
    // "#" and the id of the node giving the shape; null when unreadable.
    const char* shapeNodeUrl() const { return pointer(84, 8).data ? pointer(84, 8).text(0) : 0; }
};

struct SGeometryRecord : SRecord {
    const char* id() const { return text(0); }
    // Only geometries of kind 0 are built.
    s32 kind() const { return s32At(8); }
};

struct SAnimationClipRecord : SRecord {
    const char* name() const { return text(0); }
    s32 start() const { return s32At(4); }
    s32 end() const { return s32At(8); }
};

struct SSamplerRecord : SRecord {
    s32 interpolation() const { return s32At(0); }
    s32 timeFormat() const { return s32At(4); }
    s32 input() const { return s32At(12); }
    s32 componentType() const { return s32At(16); }
    s32 componentCount() const { return s32At(20); }
    s32 output() const { return s32At(24); }
};

// A channel of a database, or one that an animation-set template made: that
// one has no container, its bytes are the template's own and its target id
// is standaloneTarget.
struct SChannelRecord : SRecord {
    // Types whose sub-target is the name of a material parameter.
    static constexpr u32 FIRST_NAMED_TYPE = 86, LAST_NAMED_TYPE = 91;
    const char* standaloneTarget = 0;

    const char* target() const { return container ? text(4) : standaloneTarget; }
    u32 type() const { return u32At(8); }
    bool hasNamedSubTarget() const { return type() >= FIRST_NAMED_TYPE && type() <= LAST_NAMED_TYPE; }
    const char* subTargetName() const { return hasNamedSubTarget() && container ? text(12) : 0; }
    u8 subTargetIndex() const { return u8At(12); }
};

struct SAnimationRecord : SRecord {
    enum E_KEY_FORMAT { EKF_S8 = 0, EKF_S16, EKF_FLOAT };
    const char* id() const { return text(0); }
    SRecordArray samplers() const { return array(4, 8, ERS_SAMPLER); }
    SRecordArray channels() const { return array(12, 16, ERS_CHANNEL); }
    // The channel an animation drives (its first); null for none or a null record.
    SChannelRecord firstChannel() const {
        SChannelRecord channel;
        const SRecordArray list = data ? channels() : SRecordArray();
        if (list.count)
            static_cast<SRecord&>(channel) = list[0];
        return channel;
    }
    bool hasDefaultValue() const { return u32At(24) != 0 && pointer(24, ERS_DEFAULT_VALUE).u32At(8) != 0; }
    u32 defaultComponentMask() const { return pointer(24, ERS_DEFAULT_VALUE).u32At(0); }
    u32 defaultComponentCount() const { return pointer(24, ERS_DEFAULT_VALUE).u32At(4); }
    f32 defaultFloat(u32 component) const {
        return pointer(24, ERS_DEFAULT_VALUE).pointer(8, 4 * (component + 1)).f32At(4 * component);
    }
    // Bytes of one key value component by key format; 0 for formats no track reads.
    static u32 keyValueSize(u32 format) {
        return format == EKF_S8 ? 1u : format == EKF_S16 ? 2u : format == EKF_FLOAT ? 4u : 0u;
    }
    // Float keys when there is no offset/scale record.
    u32 keyFormat() const { return u32At(28) ? pointer(28, ERS_OFFSET_SCALE).u32At(0) : u32(EKF_FLOAT); }
    f32 scale(u32 component) const {
        return pointer(28, ERS_OFFSET_SCALE).pointer(4, 4 * (component + 1)).f32At(4 * component);
    }
    f32 offset(u32 component) const {
        return pointer(28, ERS_OFFSET_SCALE).pointer(8, 4 * (component + 1)).f32At(4 * component);
    }
};

struct SEventsTrackRecord : SRecord {
    s32 timeFormat() const { return s32At(0); }
    u32 keyCount() const { return u32At(8); }
    // Key k's stored time in the track's format.
    s32 keyTime(u32 key) const;
    u32 eventCount(u32 key) const { return array(16, 20, ERS_EVENT_LIST)[key].u32At(0); }
    const char* eventName(u32 key, u32 event) const {
        return array(16, 20, ERS_EVENT_LIST)[key].array(0, 4, 4)[event].text(0);
    }
};

// A block of key data: a count of sources, then per source its element
// count and the position of its first element, counted in bytes from that
// position field itself. Positions are resolved when read; the image keeps
// them as stored.
//
// A block read from the file's on-demand section lies outside the image: it
// has no container and its own size, and its positions must stay inside it.
struct SKeyDataRecord : SRecord {
    u32 standaloneSize = 0;

    // A view of size bytes read from the file; null unless its source table fits.
    static SKeyDataRecord standalone(const u8* bytes, u32 size) {
        SKeyDataRecord r;
        if (!bytes || size < ERS_KEY_DATA_HEAD ||
            ERS_KEY_DATA_HEAD + u64(core::readLE32(bytes)) * ERS_KEY_DATA_SOURCE > size)
            return r;
        r.data = bytes;
        r.standaloneSize = size;
        return r;
    }
    u32 sourceCount() const { return u32At(0); }
    u32 elementCount(u32 source) const { return u32At(4 + ERS_KEY_DATA_SOURCE * source); }
    // bytes bytes at source's first element; null unless they lie in the
    // block's own area of the image, where the position leads in memory too.
    const u8* elements(u32 source, u32 bytes) const {
        const u32 field = 8 + ERS_KEY_DATA_SOURCE * source;
        if (!container) {
            const s64 at = s64(field) + s32At(field);
            return at >= 0 && at + s64(bytes) <= s64(standaloneSize) ? data + at : 0;
        }
        const s64 at = s64(stored) + field + s32At(field);
        if (at < 0 || at > s64(0xFFFFFFFFu))
            return 0;
        const u8* p = container->resolve(static_cast<u32>(at), bytes);
        const s64 expected = s64(reinterpret_cast<uintptr_t>(data)) + field + s32At(field);
        return p && s64(reinterpret_cast<uintptr_t>(p)) == expected ? p : 0;
    }
};

// An animation segment: its time range and where its key data lies, either
// embedded in the image or kept in the file's on-demand section.
struct SSegmentRecord : SRecord {
    // The use count the file stores.
    enum E_STORAGE { ES_ON_DEMAND = 0, ES_EMBEDDED = 1 };
    s32 start() const { return s32At(0); }
    // Exclusive.
    s32 end() const { return s32At(4); }
    bool isEmbedded() const { return s32At(8) == ES_EMBEDDED; }
    // On-demand data: where it lies in the file, and its byte size.
    u32 fileOffset() const { return u32At(12); }
    u32 byteSize() const { return u32At(16) & ~3u; }
    // Embedded data; null for on-demand data.
    SKeyDataRecord embeddedData() const {
        SKeyDataRecord r;
        if (isEmbedded())
            static_cast<SRecord&>(r) = pointer(20, ERS_KEY_DATA_HEAD);
        return r;
    }
};

// Bytes of one key time by time format (1, 3 or 4); 0 for others.
inline u32 keyTimeSize(s32 format) { return format == 1 ? 1u : format == 3 ? 2u : format == 4 ? 4u : 0u; }

inline s32 SEventsTrackRecord::keyTime(u32 key) const {
    const u32 size = keyTimeSize(timeFormat());
    const SRecord times = pointer(12, size * keyCount());
    if (size == 1)
        return times.u8At(key);
    if (size == 2)
        return core::readLE16(times.data + 2 * key);
    return times.s32At(4 * key);
}

struct SSkinRecord : SRecord {
    static constexpr u32 MAX_INFLUENCES = 4;

    // Joint i's inverse bind matrix, 16 floats as the engine's matrices hold them.
    f32 inverseBindMatrix(u32 joint, u32 element) const {
        return pointer(4, ERS_MATRIX * (joint + 1)).f32At(ERS_MATRIX * joint + 4 * element);
    }
    f32 bindShapeMatrix(u32 element) const { return f32At(16 + 4 * element); }
    // "#" and the id of the skinned geometry (or of a morph controller).
    const char* sourceUrl() const { return text(112); }
    u32 jointCount() const { return u32At(116); }
    // The scope id of joint i's node.
    const char* jointName(u32 joint) const { return array(116, 120, 4)[joint].text(0); }
    u32 influencesPerVertex() const { return u8At(152); }
    u32 influenceSize() const { return 4 * (influencesPerVertex() + 1); }
    // Vertex v's record: four joint index bytes, then the weights.
    u8 influenceJoint(u32 vertex, u32 influence) const {
        return pointer(128, influenceSize() * (vertex + 1)).u8At(influenceSize() * vertex + influence);
    }
    f32 influenceWeight(u32 vertex, u32 influence) const {
        return pointer(128, influenceSize() * (vertex + 1)).f32At(influenceSize() * vertex + 4 + 4 * influence);
    }
    bool hasJointBoxes() const { return u32At(140) != 0; }
    // Minimum x, y, z then maximum x, y, z of joint i's box.
    f32 jointBox(u32 joint, u32 value) const {
        return pointer(144, ERS_JOINT_BOX * (joint + 1)).f32At(ERS_JOINT_BOX * joint + 4 * value);
    }
};

struct SMorphRecord : SRecord {
    // "#" and the id of the base geometry (or controller).
    const char* baseUrl() const { return text(0); }
    // 0: the base weighs 1 minus the targets' weights; otherwise it weighs 1.
    s32 method() const { return s32At(4); }
    u32 targetCount() const { return u32At(16); }
    // Target n's geometry, as an index into the geometries library.
    s32 targetGeometry(u32 target) const { return array(16, 20, 4)[target].s32At(0); }
    f32 initialWeight(u32 target) const { return pointer(28, 4 * (target + 1)).f32At(4 * target); }
};

struct SControllerRecord : SRecord {
    enum E_KIND { EK_SKIN = 0, EK_MORPH = 1 };
    u32 kind() const { return u32At(0); }
    const char* id() const { return text(4); }
    // Controllers of kind EK_SKIN.
    SSkinRecord skin() const {
        SSkinRecord r;
        static_cast<SRecord&>(r) = pointer(8, ERS_SKIN);
        return r;
    }
    // Controllers of kind EK_MORPH.
    SMorphRecord morph() const {
        SMorphRecord r;
        static_cast<SRecord&>(r) = pointer(8, ERS_MORPH);
        return r;
    }
};

// Coronas: one glow sprite of the coronas library (36 bytes). Its instance
// (kind 11) is an SInstanceRecord with instance materials.
struct SCoronasRecord : SRecord {
    const char* id() const { return text(0); }
    const char* name() const { return text(4); }
    f32 width() const { return f32At(8); }
    f32 height() const { return f32At(12); }
    f32 rotationFactor() const { return f32At(16); }
    // Radians.
    f32 rotationOffset() const { return f32At(20); }
};

} // namespace db
} // namespace collada
} // namespace quarn
