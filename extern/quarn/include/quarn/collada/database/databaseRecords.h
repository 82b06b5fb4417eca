#pragma once

#include "quarn/collada/database/SRecord.h"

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
    // Instance records: the common head, and the kinds with materials or factory strings.
    ERS_INSTANCE = 12,
    ERS_INSTANCE_WITH_MATERIALS = 24,
    ERS_INSTANCE_EMITTER = 32,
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

struct SInstanceMaterialRecord : SRecord {
    const char* externalFile() const { return text(0); }
    const char* url() const { return text(4); }
    s32 materialIndex() const { return s32At(8); }
};

// An instance record of any kind but the modular skin.
struct SInstanceRecord : SRecord {
    const char* externalFile() const { return text(0); }
    const char* url() const { return text(4); }
    // Geometry, controller, emitters and coronas only.
    SRecordArray materials() const { return array(12, 16, ERS_INSTANCE_MATERIAL); }
    s32 layer() const { return s32At(20); }
};

struct SInstanceEntry : SRecord {
    u32 kind() const { return u32At(0); }
    SInstanceRecord record() const {
        SInstanceRecord r;
        static_cast<SRecord&>(r) = pointer(4, ERS_INSTANCE);
        return r;
    }
};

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

struct SGeometryRecord : SRecord {
    const char* id() const { return text(0); }
    // Only geometries of kind 0 are built.
    s32 kind() const { return s32At(8); }
};

} // namespace db
} // namespace collada
} // namespace quarn
