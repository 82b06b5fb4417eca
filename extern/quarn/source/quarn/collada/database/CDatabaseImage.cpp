// Collada databases over validated containers. The container has already
// checked that every listed slot points somewhere inside it; this walk adds
// what only the database knows: which fields are pointers (each must be a
// listed slot, so nothing the original would have left unrelocated is
// followed), how big each pointed-to record is, what a string field may
// point at, and the ranges of kinds, types, counts and indices. Every walk
// is bounded by the image: arrays are sized before their elements are read,
// nodes are visited at most once per node record the image can hold, and
// nesting stops at MAX_NODE_DEPTH. The accessors then read without checks.
#include "quarn/collada/database/CDatabaseImage.h"

#include "quarn/core/Printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarn {
namespace collada {

using namespace db;

namespace db {

// Rows are indexed by E_LIBRARY, so their order must follow the enum. Each gives the root offset
// of the library's count, with the pointer 4 bytes after it, then the element size, the offset of
// the id string in an element and the name used in refusals. Controllers keep their id at 4
// because their first word is the kind.
const SLibraryLayout LibraryLayouts[EL_COUNT] = {
    {36, ERS_ANIMATION, 0, "animation"},         // EL_ANIMATIONS
    {52, ERS_CLIP, 0, "clip"},                   // EL_CLIPS
    {60, ERS_CAMERA, 0, "camera"},               // EL_CAMERAS
    {68, ERS_LIGHT, 0, "light"},                 // EL_LIGHTS
    {76, ERS_IMAGE, 0, "image"},                 // EL_IMAGES
    {84, ERS_EFFECT, 0, "effect"},               // EL_EFFECTS
    {92, ERS_MATERIAL, 0, "material"},           // EL_MATERIALS
    {100, ERS_GEOMETRY, 0, "geometry"},          // EL_GEOMETRIES
    {108, ERS_CONTROLLER, 4, "controller"},      // EL_CONTROLLERS
    {116, ERS_EMITTER, 0, "emitter"},            // EL_EMITTERS
    {124, ERS_QNPS_EMITTER, 0, "QNPS emitter"},  // EL_QNPS_EMITTERS
    {132, ERS_FORCE, 0, "force"},                // EL_FORCES
    {140, ERS_CORONAS, 0, "coronas"},            // EL_CORONAS
    {148, ERS_VISUAL_SCENE, 0, "visual scene"},  // EL_VISUAL_SCENES
};

} // namespace db

namespace {

// getErrorName() indexes this by error code. The assertion below catches a missing name but not a
// swapped one, so a new code needs its text at the same position.
const char* const ErrorNames[] = {
    "no error",                        // EDE_NONE
    "root record does not fit",        // EDE_BAD_ROOT
    "not version 0,0,0,777",           // EDE_BAD_VERSION
    "array outside the image",         // EDE_BAD_ARRAY
    "pointer not a slot or its record does not fit", // EDE_BAD_POINTER
    "not a string of the table",       // EDE_BAD_STRING
    "value out of range",              // EDE_BAD_VALUE
    "index out of range",              // EDE_BAD_INDEX
    "nodes nest too deep",             // EDE_TOO_DEEP
};
static_assert(sizeof(ErrorNames) / sizeof(ErrorNames[0]) == CDatabaseImage::EDE_COUNT, "one name per error");

// Mesh source bytes of a primitive group, at 12 .. 29, in SMeshBuffer's source order.
const u32 FirstSourceByte = 12;
const u32 PrimitiveKinds = SMeshBuffer::EPK_COUNT;
// From this highest index on, a group's indices take 4 bytes instead of 2: 65535 still fits in 16
// bits, 65536 does not. checkGroup() and buildMeshes() both decide by it and have to agree, since
// the size checked must be the size later read.
const u32 FirstWideIndex = 65536;
const u32 MaxComponents = 4;

// The type indexes a table without a test, so a type read from the image must first be compared
// with EVAVT_COUNT, as checkMesh() and checkInterleaved() do.
u32 valueSize(u32 type) { return video::detail::SVertexAttributeTypeInspection::ValueTypeSize[type]; }

// Channel types whose keys are unsigned bytes: light colours always,
// material parameters when sampler 0's components are unsigned bytes.
const u32 LightColorChannel = 16, MaterialParameterChannel = 86;
const s32 UnsignedByteComponents = 1;

// Bytes of one stored key value component: one for byte keys, else by the
// key format (0 for formats no track reads).
u32 storedValueSize(const SAnimationRecord& animation) {
    const SChannelRecord channel = animation.firstChannel();
    const u32 type = channel ? channel.u32At(8) : 0;
    const SRecordArray samplers = animation.samplers();
    const s32 componentType = samplers.count ? samplers[0].s32At(16) : 0;
    if (type == LightColorChannel || (type == MaterialParameterChannel && componentType == UnsignedByteComponents))
        return 1u;
    return SAnimationRecord::keyValueSize(animation.keyFormat());
}

} // namespace

const char* const CDatabaseImage::VERSION = "0,0,0,777";

// Backing store for one geometry's mesh record. The mesh holds raw pointers into these vectors,
// and the columns point into dequantization, so none of them may be resized once buildMeshes() has
// linked them. The vertex and index bytes themselves stay in the container's image.
struct CDatabaseImage::SGeometryTables {
    SMesh mesh;
    std::vector<SMesh::SStream> streams;
    std::vector<SMesh::SInterleavedStream> columns;
    std::vector<SMesh::SDequantization> dequantization;
    std::vector<SMeshBuffer> groups;
};

// One walk over the records. Each check names the record in `where` first,
// so that the refusal says what failed.
class CDatabaseImage::CChecker {
    // So that the category entries' bytes fit the 32-bit offsets.
    static constexpr u64 MAX_MODULAR_SLOTS = 0xFFFFFFFFu / ERS_MODULAR_SKIN_CATEGORY;

public:
    CChecker(const CDatabaseImage& image, bool anyVersion)
        : m_image(image), m_c(*image.m_container), m_anyVersion(anyVersion) {}

    E_DATABASE_ERROR error() const { return m_error; }
    const std::string& where() const { return m_where; }

    // Runs the checks in order of dependence and stops at the first refusal. Library arrays and
    // ids come first, because later checks count and index the libraries. Geometries precede
    // controllers, whose skins divide by component counts that checkMesh() has found nonzero, and
    // animations precede segments, which size key times by sampler 0's format.
    bool run() {
        const SRecord& root = m_image.m_root;
        if (!root)
            return fail(EDE_BAD_ROOT, "root");
        const char* version = nullableText(root, 0);
        // With anyVersion the root still has to name a version, but its text is not compared.
        if (!ok() || !version || (!m_anyVersion && std::strcmp(version, VERSION) != 0))
            return fail(EDE_BAD_VERSION, "root");
        if (root.u32At(12) > 2)
            return fail(EDE_BAD_VALUE, "root up axis");
        for (u32 l = 0; l < EL_COUNT; ++l)
            if (!checkLibrary(static_cast<E_LIBRARY>(l)))
                return false;
        // Child pointers could form a loop or share a subtree, so visits are counted across the
        // visual scenes. An image with room for 100 node records allows 101 visits, and a longer
        // walk is refused.
        m_nodeBudget = m_c.getImageSize() / ERS_NODE + 1;
        return checkCameras() && checkLights() && checkImages() && checkEffects() && checkMaterials() &&
               checkGeometries() && checkControllers() && checkVisualScenes() && checkScene() &&
               checkAnimations() && checkClips() && checkEventsTrack() && checkSegments();
    }

private:
    bool ok() const { return m_error == EDE_NONE; }

    // Out of line and cold: the checks that call it stay small enough to inline.
    __attribute__((noinline, cold)) bool fail(E_DATABASE_ERROR error, const char* what, s64 index = -1) {
        // The first error wins, so a caller may run into further failures on the way out without
        // losing the cause.
        if (m_error != EDE_NONE)
            return false;
        m_error = error;
        char text[128];
        if (index >= 0)
            std::snprintf(text, sizeof(text), "%s %lld", what, static_cast<long long>(index));
        else
            std::snprintf(text, sizeof(text), "%s", what);
        m_where = text;
        return false;
    }

    // Pointer fields hold 0 or are listed slots; the container checked where listed slots point.
    bool pointerField(const SRecord& r, u32 offset) {
        const u32 value = r.u32At(offset);
        // isSlot() is asked about the field's own address, not about the value in it: a nonzero
        // number that the container does not list as a pointer is refused.
        return value == 0 || m_c.isSlot(r.stored + offset);
    }

    // Null stands both for an absent string and for a bad one; the bad one also sets m_error, so a
    // caller that must tell them apart asks ok().
    const char* nullableText(const SRecord& r, u32 offset) {
        if (r.u32At(offset) == 0)
            return 0;
        const char* text = pointerField(r, offset) ? r.text(offset) : 0;
        if (!text)
            m_error = m_error == EDE_NONE ? EDE_BAD_STRING : m_error;
        return text;
    }

    // A string field: 0 (unless required) or a listed slot holding the start
    // of a string of the table. Called in an error state, it names itself.
    bool text(const SRecord& r, u32 offset, const char* what, s64 index, bool required = false) {
        // fail() keeps the first error and name, so an earlier error has to be cleared here before
        // this field can be named in its place. Callers that want the earlier cause kept must
        // therefore test ok() before calling text().
        if (!ok())
            m_error = EDE_NONE;
        else if (const u32 value = r.u32At(offset)) {
            if (m_c.isSlot(r.stored + offset) && m_c.getString(value))
                return true;
        } else if (!required) {
            return true;
        }
        return fail(EDE_BAD_STRING, what, index);
    }

    // A record pointed at by a field, of size bytes; null (and the error) when out of place.
    SRecord pointed(const SRecord& r, u32 offset, u32 size, const char* what, s64 index, bool required) {
        // The result has three cases: a record, null without an error for an optional field of 0,
        // and null with an error. Callers of an optional field therefore test ok() and not just
        // the record.
        SRecord target;
        if (r.u32At(offset) == 0) {
            if (required)
                fail(EDE_BAD_POINTER, what, index);
            return target;
        }
        if (pointerField(r, offset))
            target = r.pointer(offset, size);
        if (!target)
            fail(EDE_BAD_POINTER, what, index);
        return target;
    }

    // A count and a pointer; the whole array must lie inside one area.
    bool arrayField(const SRecord& r, u32 countOffset, u32 pointerOffset, u32 elementSize, const char* what,
                    s64 index, SRecordArray& out) {
        const u32 count = r.u32At(countOffset);
        out = SRecordArray();
        // A count of 0 makes an empty array, and the pointer that goes with it is not looked at.
        if (count == 0)
            return true;
        // The product is formed in 64 bits: 0x40000000 elements of 4 bytes make 0x100000000, which
        // would wrap to 0 in 32 bits and pass as an empty block.
        if (u64(count) * elementSize > 0xFFFFFFFFu || !pointerField(r, pointerOffset))
            return fail(EDE_BAD_ARRAY, what, index);
        out = r.array(countOffset, pointerOffset, elementSize);
        if (!out.data)
            return fail(EDE_BAD_ARRAY, what, index);
        return true;
    }

    // Ids are optional but, where present, must be strings of the table, since findIndex() reads
    // them as text. A bad array is reported without an index (-1), a bad id with that of its
    // element.
    bool checkLibrary(E_LIBRARY library) {
        const SLibraryLayout& layout = LibraryLayouts[library];
        SRecordArray elements;
        if (!arrayField(m_image.m_root, layout.offset, layout.offset + 4, layout.elementSize, layout.name, -1,
                        elements))
            return false;
        for (u32 i = 0; i < elements.count; ++i)
            if (!text(elements[i], layout.idOffset, layout.name, i))
                return false;
        return true;
    }

    SRecordArray library(E_LIBRARY library) const { return m_image.getLibrary(library); }

    bool checkCameras() {
        const SRecordArray cameras = library(EL_CAMERAS);
        for (u32 i = 0; i < cameras.count; ++i)
            if (!text(cameras[i], 24, "camera target", i))
                return false;
        return true;
    }

    bool checkLights() {
        const SRecordArray lights = library(EL_LIGHTS);
        for (u32 i = 0; i < lights.count; ++i) {
            pointed(lights[i], 20, ERS_LIGHT_PARAMETERS, "light parameters", i, false);
            if (!ok())
                return false;
        }
        return true;
    }

    bool checkImages() {
        const SRecordArray images = library(EL_IMAGES);
        for (u32 i = 0; i < images.count; ++i)
            if (!text(images[i], 8, "image file name", i))
                return false;
        return true;
    }

    bool checkEffects() {
        const SRecordArray effects = library(EL_EFFECTS);
        for (u32 i = 0; i < effects.count; ++i) {
            SEffectRecord effect;
            // Assigning through the base class turns the raw element into the typed record, whose
            // accessors then read the same bytes.
            static_cast<SRecord&>(effect) = effects[i];
            for (u32 p = 0; p < SEffectRecord::EP_COUNT; ++p)
                if (!checkProfile(effect.profile(p), p, i))
                    return false;
        }
        return true;
    }

    // Parameters are checked for each profile, techniques for those up to EP_GLES2, and the
    // insides of passes for EP_GLES2 alone. The pass size depends on the profile, so
    // passSize(which) has to match it or the walk would step to wrong offsets.
    bool checkProfile(const SRecord& profile, u32 which, u32 effect) {
        SRecordArray parameters;
        if (!arrayField(profile, 8, 12, ERS_NEW_PARAM, "effect parameters", effect, parameters))
            return false;
        for (u32 k = 0; k < parameters.count; ++k)
            if (!text(parameters[k], 0, "effect parameter name", effect) ||
                !checkSamplerImages(parameters[k], parameters[k].u32At(4), "effect sampler image", effect))
                return false;
        // Only the null driver's and the GL ES 2 blocks have techniques that are read.
        if (which > SEffectRecord::EP_GLES2)
            return true;
        SRecordArray techniques;
        if (!arrayField(profile, 0, 4, ERS_TECHNIQUE, "effect techniques", effect, techniques))
            return false;
        for (u32 t = 0; t < techniques.count; ++t) {
            SRecordArray passes;
            if (!text(techniques[t], 0, "technique name", effect) ||
                !arrayField(techniques[t], 4, 8, SEffectRecord::passSize(which), "technique passes", effect, passes))
                return false;
            if (which != SEffectRecord::EP_GLES2)
                continue;
            for (u32 p = 0; p < passes.count; ++p) {
                SRecordArray binds;
                for (u32 field : {4u, 12u, 16u, 24u})
                    if (!text(passes[p], field, "pass shader text", effect))
                        return false;
                if (!arrayField(passes[p], 108, 112, ERS_BIND, "pass binds", effect, binds))
                    return false;
            }
        }
        return true;
    }

    // Sampler values are pointers to sampler records that name their image by
    // its index in the images library (-1: none); the load turns that index
    // into the image, so one past the library would become a wild address.
    bool checkSamplerImages(const SRecord& parameter, u32 valueType, const char* what, u32 index) {
        if (!SParameterValuesRecord::isSamplerType(valueType))
            return true;
        // The count is not beside the pointer but in a 4-byte record of its own, reached through
        // the field at 16. array() takes both from one record, so the sampler array is put
        // together by hand from that count and the pointer field at 20.
        const SRecord count = pointed(parameter, 16, 4, what, index, true);
        if (!ok())
            return false;
        SRecordArray samplers;
        samplers.container = &m_c;
        samplers.count = count.u32At(0);
        samplers.elementSize = 4;
        samplers.stored = m_c.addressed(parameter.u32At(20));
        if (samplers.count == 0)
            return true;
        if (u64(samplers.count) * 4 > 0xFFFFFFFFu)
            return fail(EDE_BAD_ARRAY, what, index);
        samplers.data = pointed(parameter, 20, samplers.count * 4, what, index, true).data;
        if (!ok())
            return false;
        const s32 images = static_cast<s32>(library(EL_IMAGES).count);
        for (u32 k = 0; k < samplers.count; ++k) {
            // An element is itself a pointer slot, so its target is resolved before the image
            // index can be read. With 3 images the indices -1 to 2 pass.
            const SRecord sampler = pointed(samplers[k], 0, 4, what, index, true);
            if (!ok())
                return false;
            const s32 image = sampler.s32At(0);
            if (image < -1 || image >= images)
                return fail(EDE_BAD_INDEX, what, index);
        }
        return true;
    }

    bool checkMaterials() {
        const SRecordArray materials = library(EL_MATERIALS);
        const u32 effects = library(EL_EFFECTS).count;
        for (u32 i = 0; i < materials.count; ++i) {
            const SRecord m = materials[i];
            SRecordArray parameters;
            if (!text(m, 8, "material effect file", i) || !text(m, 12, "material effect URL", i) ||
                !arrayField(m, 16, 20, ERS_SET_PARAM, "material parameters", i, parameters))
                return false;
            for (u32 k = 0; k < parameters.count; ++k)
                if (!text(parameters[k], 0, "material parameter name", i) ||
                    !checkSamplerImages(parameters[k], parameters[k].u32At(8), "material sampler image", i))
                    return false;
            const s32 effect = m.s32At(24);
            // -1 means the effect is named by URL, so the URL must be there; any other index has
            // to lie inside the effects library. With 4 effects, 0 to 3 pass.
            if (effect == -1 ? m.u32At(12) == 0 : (effect < 0 || static_cast<u32>(effect) >= effects))
                return fail(EDE_BAD_INDEX, "material effect", i);
        }
        return true;
    }

    bool checkGeometries() {
        const SRecordArray geometries = library(EL_GEOMETRIES);
        for (u32 i = 0; i < geometries.count; ++i) {
            const SRecord g = geometries[i];
            // The mesh is required when the field at 8 is 0. buildMeshes() uses the same test and
            // then follows the pointer without asking again.
            const SRecord mesh = pointed(g, 12, ERS_MESH, "geometry mesh", i, g.s32At(8) == 0);
            // A broken geometry refuses the whole file, as any other broken
            // record does: a scene loaded without some of its meshes would
            // report success and draw wrong.
            if (!ok() || (mesh && !checkMesh(mesh, i)))
                return false;
        }
        return true;
    }

    // Vertices every source holds, per source index, for the group checks.
    bool checkMesh(const SRecord& mesh, u32 g) {
        // Gets one entry per source or interleaved column, in the order by which the groups name
        // them. checkGroup() takes the smallest entry among the sources a group uses as its limit
        // for indices.
        std::vector<u32> vertices;
        if (mesh.u32At(0) != 0) {
            if (!checkInterleaved(mesh, g, vertices))
                return false;
        } else {
            SRecordArray sources;
            if (!arrayField(mesh, 4, 8, ERS_VERTEX_SOURCE, "geometry sources", g, sources))
                return false;
            for (u32 s = 0; s < sources.count; ++s) {
                const SRecord source = sources[s];
                const u32 type = source.u32At(0), components = source.u32At(4), values = source.u32At(8);
                // Type and component count come first: the type indexes the size table and the
                // component count is a divisor below.
                if (type >= video::EVAVT_COUNT || components == 0 || components > MaxComponents)
                    return fail(EDE_BAD_VALUE, "geometry source type", g);
                if (u64(values) * valueSize(type) > 0xFFFFFFFFu ||
                    (values && !pointed(source, 12, values * valueSize(type), "geometry source values", g, true)))
                    return fail(EDE_BAD_ARRAY, "geometry source values", g);
                // The stored address has to be a multiple of the value size, so a 4-byte value may
                // start at 16 but not at 18.
                if (values && (source.u32At(12) % valueSize(type)))
                    return fail(EDE_BAD_POINTER, "geometry source alignment", g);
                // 300 values of 3 components are 100 vertices; a remainder is dropped.
                vertices.push_back(values / components);
            }
        }
        SRecordArray groups;
        if (!arrayField(mesh, 12, 16, ERS_PRIMITIVE_GROUP, "geometry groups", g, groups))
            return false;
        for (u32 k = 0; k < groups.count; ++k)
            if (!checkGroup(groups[k], vertices, g))
                return false;
        return true;
    }

    bool checkInterleaved(const SRecord& mesh, u32 g, std::vector<u32>& vertices) {
        const u32 vertexCount = mesh.u32At(4);
        const SRecord block = pointed(mesh, 8, ERS_INTERLEAVED, "geometry vertex block", g, true);
        if (!ok())
            return false;
        const u32 columns = block.u32At(4);
        const u32 stride = block.u32At(0) & 0xFFFFu;
        // Four arrays describe the columns in parallel and each stores its own count. They must
        // agree, because the loop below and buildMeshes() step through them together by the first
        // count.
        if (block.u32At(12) != columns || block.u32At(20) != columns || block.u32At(28) != columns)
            return fail(EDE_BAD_VALUE, "geometry column counts", g);
        SRecordArray offsets, types, counts, quantization;
        if (!arrayField(block, 4, 8, 4, "geometry column offsets", g, offsets) ||
            !arrayField(block, 12, 16, 4, "geometry column types", g, types) ||
            !arrayField(block, 20, 24, 4, "geometry column counts", g, counts) ||
            !arrayField(block, 28, 32, 4, "geometry column quantization", g, quantization))
            return false;
        for (u32 c = 0; c < columns; ++c) {
            const u32 offset = offsets[c].u32At(0), type = types[c].u32At(0), components = counts[c].u32At(0);
            // A column must end within the stride: three 4-byte components at offset 12 end at 24,
            // so a stride of 24 passes and 20 does not. The 64-bit sum keeps a huge offset from
            // wrapping round.
            if (type >= video::EVAVT_COUNT || components == 0 || components > MaxComponents ||
                offset % valueSize(type) || u64(offset) + components * valueSize(type) > stride)
                return fail(EDE_BAD_VALUE, "geometry column", g);
            // A quantization element is a pointer and may be 0, in which case buildMeshes() gives
            // the column no scale and offset.
            pointed(quantization[c], 0, ERS_QUANTIZATION, "geometry column quantization", g, false);
            if (!ok())
                return false;
            // Interleaved columns share one vertex count, but it is repeated per column so that
            // checkGroup() can look it up by source index as for separate sources.
            vertices.push_back(vertexCount);
        }
        if (u64(vertexCount) * stride > 0xFFFFFFFFu)
            return fail(EDE_BAD_ARRAY, "geometry vertex data", g);
        pointed(block, 36, vertexCount * stride, "geometry vertex data", g, vertexCount * stride != 0);
        return ok();
    }

    bool checkGroup(const SRecord& group, const std::vector<u32>& vertices, u32 g) {
        if (group.u32At(0) >= PrimitiveKinds)
            return fail(EDE_BAD_VALUE, "geometry primitive kind", g);
        // Starts at the largest u32 and shrinks to the smallest source in use: positions for 100
        // vertices and normals for 80 leave indices 0 to 79. The test for a position source below
        // makes sure that at least one source has been counted.
        u32 drawable = 0xFFFFFFFFu;
        for (u32 s = 0; s < SMeshBuffer::ES_COUNT; ++s) {
            const s8 source = group.s8At(FirstSourceByte + s);
            if (source < 0)
                continue;
            if (static_cast<u32>(source) >= vertices.size())
                return fail(EDE_BAD_INDEX, "geometry group source", g);
            drawable = std::min(drawable, vertices[source]);
        }
        if (group.s8At(FirstSourceByte + SMeshBuffer::ES_POSITION) < 0)
            return fail(EDE_BAD_INDEX, "geometry group without positions", g);
        const u32 lowest = group.u32At(32), highest = group.u32At(36), count = group.u32At(40);
        // The range is checked against the vertices first, then the indices against the range, so
        // together they bound each index by the vertices. An empty group skips the vertex test but
        // still needs lowest not above highest.
        if (lowest > highest || (count && highest >= drawable))
            return fail(EDE_BAD_INDEX, "geometry group index range", g);
        const u32 width = highest < FirstWideIndex ? 2 : 4;
        if (u64(count) * width > 0xFFFFFFFFu)
            return fail(EDE_BAD_ARRAY, "geometry group indices", g);
        const SRecord indices = pointed(group, 44, count * width, "geometry group indices", g, count != 0);
        if (!ok())
            return false;
        if (count && group.u32At(44) % width)
            return fail(EDE_BAD_POINTER, "geometry group index alignment", g);
        const bool inRange = width == 2 ? indicesInRange<2>(indices.data, count, lowest, highest)
                                        : indicesInRange<4>(indices.data, count, lowest, highest);
        if (!inRange)
            return fail(EDE_BAD_INDEX, "geometry group index", g);
        return true;
    }

    // Every index of [lowest, highest], in one pass without an early exit:
    // the refusal does not name the index, so nothing needs the first one.
    // On little-endian hosts the stored indices are read as 16 bytes at a
    // time with the compiler's vector types (SSE2 or NEON), the rest one by one.
    template <u32 Width>
    static bool indicesInRange(const u8* data, u32 count, u32 lowest, u32 highest) {
        // One unsigned comparison covers both ends. For 10 to 20 the span is 10: index 20 gives 10
        // and passes, 21 gives 11 and fails, and 9 wraps round to a huge number and fails too.
        const u32 span = highest - lowest;
        u32 i = 0;
        bool outside = false;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // 16-bit indices: what lies above the span after the subtraction is
        // left over by a saturating subtraction of the span, and the
        // leftovers are gathered in one register, 32 indices a step.
        if (Width == 2) {
            // checkGroup() picks width 2 only when highest is below 65536, and lowest is not above
            // highest, so neither lowest nor the span loses bits in these casts.
            const __m128i low = _mm_set1_epi16(static_cast<short>(lowest));
            const __m128i widest = _mm_set1_epi16(static_cast<short>(span));
            __m128i beyond = _mm_setzero_si128();
            const auto above = [&](u32 at) {
                const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * at));
                return _mm_subs_epu16(_mm_sub_epi16(lanes, low), widest);
            };
            for (; i + 32 <= count; i += 32)
                beyond = _mm_or_si128(beyond, _mm_or_si128(_mm_or_si128(above(i), above(i + 8)),
                                                           _mm_or_si128(above(i + 16), above(i + 24))));
            for (; i + 8 <= count; i += 8)
                beyond = _mm_or_si128(beyond, above(i));
            // Bytes of beyond that are still zero compare equal and set one bit each; 0xFFFF means
            // all 16 are zero and no index left the range.
            outside = _mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128())) != 0xFFFF;
        }
#endif
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        typedef typename std::conditional<Width == 2, u16, u32>::type Index;
        typedef Index Lanes __attribute__((vector_size(16)));
        const u32 PerLoad = 16 / Width;
        const Lanes low = Lanes{} + static_cast<Index>(lowest), widest = Lanes{} + static_cast<Index>(span);
        Lanes beyond = Lanes{};
        // A lane comparison gives all ones for true, so gathering them by OR leaves a nonzero lane
        // if some index was outside. Where the SSE2 block has run for 16-bit indices, fewer than 8
        // remain and this loop passes over them.
        for (; i + PerLoad <= count; i += PerLoad) {
            Lanes lanes;
            std::memcpy(&lanes, data + Width * i, 16);
            beyond |= (Lanes)(lanes - low > widest);
        }
        for (u32 k = 0; k < PerLoad; ++k)
            outside |= beyond[k] != 0;
#endif
        // Takes what the vector loops left, and the whole array where they are compiled out.
        for (; i < count; ++i) {
            const u32 index = Width == 2 ? core::readLE16(data + 2 * i) : core::readLE32(data + 4 * i);
            outside |= index - lowest > span;
        }
        return !outside;
    }

    // Vertices of a geometry named by URL; 0 when it is not a geometry (a
    // morph's base is checked with the morph).
    u32 geometryVertices(const char* url) const {
        // Takes the largest source, unlike checkGroup(), which takes the smallest, so that
        // checkSkin() asks for influence data for as many vertices as the longest source holds.
        const s32 index = m_image.findIndexByUrl(EL_GEOMETRIES, url);
        if (index < 0)
            return 0;
        const SRecord mesh = library(EL_GEOMETRIES)[static_cast<u32>(index)].pointer(12, ERS_MESH);
        if (!mesh)
            return 0;
        if (mesh.u32At(0) != 0)
            return mesh.u32At(4);
        u32 vertices = 0;
        const SRecordArray sources = mesh.array(4, 8, ERS_VERTEX_SOURCE);
        for (u32 s = 0; s < sources.count; ++s)
            vertices = std::max(vertices, sources[s].u32At(8) / sources[s].u32At(4));
        return vertices;
    }

    bool checkControllers() {
        const SRecordArray controllers = library(EL_CONTROLLERS);
        for (u32 i = 0; i < controllers.count; ++i) {
            const SRecord controller = controllers[i];
            const u32 kind = controller.u32At(0);
            if (kind == SControllerRecord::EK_MORPH && !checkMorph(controller, i))
                return false;
            if (kind != SControllerRecord::EK_SKIN)
                continue;
            const SRecord skin = pointed(controller, 8, ERS_SKIN, "skin", i, true);
            if (!ok() || !checkSkin(skin, i))
                return false;
        }
        return true;
    }

    // Targets are stored as geometry indices that the load turns into the
    // geometries; one outside the library would become a wild address.
    bool checkMorph(const SRecord& controller, u32 c) {
        const SRecord morph = pointed(controller, 8, ERS_MORPH, "morph controller", c, true);
        SRecordArray targets;
        if (!ok() || !text(morph, 0, "morph base", c, true) ||
            !arrayField(morph, 16, 20, 4, "morph targets", c, targets))
            return false;
        // One 4-byte weight per target. The byte size cannot wrap, because arrayField() has
        // accepted the same count with the same element size.
        pointed(morph, 28, targets.count * 4, "morph weights", c, targets.count != 0);
        if (!ok())
            return false;
        const s32 geometries = static_cast<s32>(library(EL_GEOMETRIES).count);
        for (u32 t = 0; t < targets.count; ++t) {
            const s32 geometry = targets[t].s32At(0);
            if (geometry < 0 || geometry >= geometries)
                return fail(EDE_BAD_INDEX, "morph target", c);
        }
        return true;
    }

    bool checkSkin(const SRecord& skin, u32 c) {
        const u32 joints = skin.u32At(116);
        const u32 influences = skin.u8At(152);
        // The cap on joints keeps the byte sizes computed from them within 32 bits for records of
        // up to 256 bytes: 0x00FFFFFF * 256 is 0xFFFFFF00.
        if (joints > 0x00FFFFFFu || influences > SSkinRecord::MAX_INFLUENCES)
            return fail(EDE_BAD_VALUE, "skin counts", c);
        if (!text(skin, 112, "skin source", c, true))
            return false;
        pointed(skin, 4, joints * ERS_MATRIX, "skin inverse bind matrices", c, joints != 0);
        SRecordArray names;
        if (!ok() || !arrayField(skin, 116, 120, 4, "skin joints", c, names))
            return false;
        for (u32 j = 0; j < names.count; ++j)
            if (!text(names[j], 0, "skin joint name", c, true))
                return false;
        // Joint boxes are looked at only when the field at 140 is set.
        if (skin.u32At(140) != 0) {
            pointed(skin, 144, joints * ERS_JOINT_BOX, "skin joint boxes", c, joints != 0);
            if (!ok())
                return false;
        }
        // A vertex holds 4 bytes of joint indices, then one f32 weight per influence. With 3
        // influences that is 16 bytes, so for vertex 2 the second joint index is at 33 and its
        // weight at 40.
        const u32 size = 4 * (influences + 1);
        // A source that is no geometry gives 0 vertices; taking 1 still proves that the influence
        // pointer leads to one whole vertex.
        const u32 vertices = std::max(1u, geometryVertices(skin.text(112)));
        if (u64(vertices) * size > 0xFFFFFFFFu)
            return fail(EDE_BAD_ARRAY, "skin influences", c);
        const SRecord data = pointed(skin, 128, vertices * size, "skin influences", c, true);
        if (!ok())
            return false;
        // A vertex uses its influences up to the first zero weight.
        for (u32 v = 0; v < vertices; ++v) {
            for (u32 k = 0; k < influences; ++k) {
                // Joint bytes from the terminating weight on are unused and may hold numbers
                // outside the skin.
                if (data.f32At(v * size + 4 + 4 * k) == 0.0f)
                    break;
                if (data.u8At(v * size + k) >= joints)
                    return fail(EDE_BAD_INDEX, "skin joint index", c);
            }
        }
        return true;
    }

    bool checkVisualScenes() {
        const SRecordArray scenes = library(EL_VISUAL_SCENES);
        for (u32 i = 0; i < scenes.count; ++i) {
            SRecordArray nodes;
            if (!text(scenes[i], 4, "visual scene name", i) ||
                !arrayField(scenes[i], 8, 12, ERS_NODE, "visual scene nodes", i, nodes) || !checkNodes(nodes, 0))
                return false;
        }
        return true;
    }

    // Most nodes of a scene are leaves, many without a user property or
    // billboard: those go through scanLeaves(), which tests what checkNode()
    // does for them (string fields of 0, or listed slots holding a string of
    // this container's table) and calls nothing. Every other node, and
    // every refusal, goes through checkNode().
    bool checkNodes(const SRecordArray& nodes, u32 depth) {
        if (depth >= MAX_NODE_DEPTH)
            return fail(EDE_TOO_DEEP, "node depth", depth);
        // A node on the last level is refused even without children.
        const bool lastLevel = depth + 1 >= MAX_NODE_DEPTH;
        const res::CContainer::SFieldLookup lookup = m_c.getFieldLookup();
        for (u32 n = 0; n < nodes.count; ++n) {
            // The quick scan is left out on the last level because it would pass a leaf there,
            // while checkNode() refuses it by descending into its empty child array one level too
            // deep.
            if (!lastLevel) {
                // At most as many as the budget has visits left.
                const u32 limit = std::min(nodes.count - n, m_nodeBudget);
                const u32 leaves = scanLeaves(lookup, nodes.data + size_t(n) * nodes.elementSize,
                                              nodes.stored + n * nodes.elementSize, nodes.elementSize, limit);
                // Leaves taken by the scan cost a visit each, just as if checkNode() had seen
                // them. When they reach the end of the array there is no node left to hand on, so
                // the loop ends before nodes[n] is formed.
                m_nodeBudget -= leaves;
                n += leaves;
                if (n == nodes.count)
                    break;
            }
            if (m_nodeBudget == 0)
                return fail(EDE_TOO_DEEP, "node visits");
            --m_nodeBudget;
            if (!checkNode(nodes[n], n, depth))
                return false;
        }
        return true;
    }

    // How many of the count nodes from data (stored there) are leaves that
    // pass every check, before the first that is not. No call in the loop,
    // so that nothing it holds is spilled.
    __attribute__((noinline)) static u32 scanLeaves(const res::CContainer::SFieldLookup& fields, const u8* data,
                                                    u32 stored, u32 size, u32 count) {
        const res::CContainer::SFieldLookup lookup = fields;
        const auto plainText = [&lookup](u32 at, u32 value) {
            return value == 0 || (lookup.isSlot(at) && lookup.isOwnString(value));
        };
        u32 n = 0;
        for (; n < count; ++n, data += size, stored += size) {
            // Children, instances, user property and billboard must all be 0, read at the offsets
            // checkNode() uses. A change to the checks of those fields or of the three strings has
            // to be made in both places.
            if (core::readLE32(data + 56) != 0 || core::readLE32(data + 64) != 0 || core::readLE32(data + 72) != 0 ||
                core::readLE32(data + 76) != 0 || !plainText(stored, core::readLE32(data)) ||
                !plainText(stored + 4, core::readLE32(data + 4)) || !plainText(stored + 8, core::readLE32(data + 8)))
                break;
        }
        return n;
    }

    // Checks one node's own fields, then its instances, then its children through checkNodes(),
    // which calls back here one level deeper. The depth limit bounds that recursion and the visit
    // budget bounds its total work.
    __attribute__((noinline)) bool checkNode(const SRecord& node, u32 n, u32 depth) {
        SRecordArray children, instances;
        if (!text(node, 0, "node id", n) || !text(node, 4, "node name", n) || !text(node, 8, "node scope id", n) ||
            !arrayField(node, 56, 60, ERS_NODE, "node children", n, children) ||
            !arrayField(node, 64, 68, ERS_INSTANCE_ENTRY, "node instances", n, instances))
            return false;
        // The user property is reached in two steps: the field points to a 4-byte record, and that
        // record holds the string field.
        const SRecord user = pointed(node, 72, 4, "node user property", n, false);
        if (!ok() || (user && !text(user, 0, "node user property", n)))
            return false;
        pointed(node, 76, 4, "node billboard", n, false);
        return ok() && checkInstances(instances, n) && checkNodes(children, depth + 1);
    }

    // The kind decides how many bytes pointed() demands and, through the size comparison in
    // checkInstance(), whether a material list is looked for. Unlisted kinds get the plain
    // instance size.
    static u32 instanceSize(u32 kind) {
        switch (kind) {
        case EIK_GEOMETRY:
        case EIK_CONTROLLER:
        case EIK_CORONAS:
            return ERS_INSTANCE_WITH_MATERIALS;
        case EIK_EMITTER:
        case EIK_QNPS_EMITTER:
            return ERS_INSTANCE_EMITTER;
        case EIK_MODULAR_SKIN:
            return ERS_INSTANCE_MODULAR_SKIN;
        default:
            return ERS_INSTANCE;
        }
    }

    // The entries pair a kind at 0 with a pointer at 4. The kind is read first because the size
    // and the layout of the target depend on it.
    bool checkInstances(const SRecordArray& entries, u32 node) {
        for (u32 e = 0; e < entries.count; ++e) {
            const u32 kind = entries[e].u32At(0);
            const SRecord instance = pointed(entries[e], 4, instanceSize(kind), "instance of node", node, true);
            if (!ok())
                return false;
            if (kind == EIK_MODULAR_SKIN ? !checkModularSkin(instance, node) : !checkInstance(instance, kind, node))
                return false;
        }
        return true;
    }

    bool checkInstance(const SRecord& instance, u32 kind, u32 node) {
        if (!text(instance, 0, "instance external file", node) || !text(instance, 4, "instance URL", node, true))
            return false;
        // A record below this size is taken to have no material list, so its fields past the URL
        // are not read.
        if (instanceSize(kind) < ERS_INSTANCE_WITH_MATERIALS)
            return true;
        const u32 materials = library(EL_MATERIALS).count;
        SRecordArray list;
        if (!arrayField(instance, 12, 16, ERS_INSTANCE_MATERIAL, "instance materials", node, list))
            return false;
        for (u32 m = 0; m < list.count; ++m) {
            const SRecord im = list[m];
            if (!text(im, 0, "instance material file", node) || !text(im, 4, "instance material URL", node))
                return false;
            // The index counts when no external file is named. It is read unsigned, so -1 becomes
            // 4294967295 and is refused along with indices past the library.
            if (im.u32At(0) == 0 && im.u32At(8) >= materials)
                return fail(EDE_BAD_INDEX, "instance material of node", node);
        }
        if (kind == EIK_EMITTER || kind == EIK_QNPS_EMITTER) {
            SRecordArray strings;
            if (!arrayField(instance, 24, 28, 4, "emitter strings", node, strings))
                return false;
            for (u32 s = 0; s < strings.count; ++s)
                if (!text(strings[s], 0, "emitter string", node))
                    return false;
        }
        return true;
    }

    // The categories (named ones, then the extra slots: C + E entries of
    // 16 bytes), their texts and modules, and every module's controller
    // instance, which the mesh builds as any other.
    bool checkModularSkin(const SRecord& skin, u32 node) {
        // The two counts are added in 64 bits, so their sum cannot wrap; the limit then keeps the
        // byte size of the entries within 32 bits.
        const u64 slots = u64(skin.u32At(0)) + skin.u32At(8);
        if (slots == 0)
            return true;
        if (slots > MAX_MODULAR_SLOTS)
            return fail(EDE_BAD_VALUE, "modular skin categories of node", node);
        const SRecord first = pointed(skin, 4, u32(slots) * ERS_MODULAR_SKIN_CATEGORY, "modular skin categories of node",
                                      node, true);
        if (!ok())
            return false;
        for (u32 c = 0; c < u32(slots); ++c) {
            // Named categories and extra slots lie in one run behind a single pointer, with a
            // length that is the sum of two fields, so the elements are stepped by hand. stored
            // and data move together: slot tests use stored, reads use data.
            SRecord category = first;
            category.stored += c * ERS_MODULAR_SKIN_CATEGORY;
            category.data += c * ERS_MODULAR_SKIN_CATEGORY;
            SRecordArray modules;
            if (!text(category, 0, "modular skin category name of node", node) ||
                !text(category, 4, "modular skin default module of node", node) ||
                !arrayField(category, 8, 12, ERS_MODULAR_SKIN_MODULE, "modular skin modules of node", node, modules))
                return false;
            for (u32 m = 0; m < modules.count; ++m) {
                // A module points to its instance without a kind, so EIK_CONTROLLER is passed
                // below to have its URL and material list checked.
                const SRecord instance = pointed(modules[m], 4, ERS_INSTANCE_WITH_MATERIALS,
                                                 "modular skin module of node", node, true);
                if (!ok() || !checkInstance(instance, EIK_CONTROLLER, node))
                    return false;
            }
        }
        return true;
    }

    bool checkClip(const SRecord& clip, s64 index) {
        if (!text(clip, 0, "clip name", index))
            return false;
        // An end equal to the start passes, so a clip of length 0 is valid.
        if (clip.s32At(8) < clip.s32At(4))
            return fail(EDE_BAD_VALUE, "clip times", index);
        return true;
    }

    bool checkClips() {
        const SRecordArray clips = library(EL_CLIPS);
        for (u32 i = 0; i < clips.count; ++i)
            if (!checkClip(clips[i], i))
                return false;
        // The root carries a clip of its own at 24. Moving a copy of the root record by 24 lets
        // checkClip() read it at clip offsets: its name is then at root 24 and its times at 28 and
        // 32.
        SRecord whole = m_image.m_root;
        whole.stored += 24;
        whole.data += 24;
        return checkClip(whole, -1);
    }

    bool checkAnimations() {
        const SRecordArray animations = library(EL_ANIMATIONS);
        for (u32 i = 0; i < animations.count; ++i) {
            const SRecord a = animations[i];
            SRecordArray samplers, channels;
            if (!arrayField(a, 4, 8, ERS_SAMPLER, "animation samplers", i, samplers) ||
                !arrayField(a, 12, 16, ERS_CHANNEL, "animation channels", i, channels))
                return false;
            // Sampler 0's time format serves every sampler of the animation.
            if (samplers.count && keyTimeSize(samplers[0].s32At(4)) == 0)
                return fail(EDE_BAD_VALUE, "animation time format", i);
            if (channels.count == 0)
                return fail(EDE_BAD_VALUE, "animation without channels", i);
            for (u32 c = 0; c < channels.count; ++c) {
                const SRecord channel = channels[c];
                const u32 type = channel.u32At(8);
                // Types in this range address a named parameter, so their name at 12 is required;
                // for others it is not read here.
                const bool named = type >= SChannelRecord::FIRST_NAMED_TYPE && type <= SChannelRecord::LAST_NAMED_TYPE;
                if (!text(channel, 4, "channel target", i) || (named && !text(channel, 12, "channel parameter", i, true)))
                    return false;
            }
            const SRecord defaults = pointed(a, 24, ERS_DEFAULT_VALUE, "animation default value", i, false);
            if (!ok())
                return false;
            if (defaults && defaults.u32At(8)) {
                // The value is sized at one byte per component, the least it can take. The
                // accessor asks again for the bytes its track's layout needs before it keeps the
                // pointer.
                const u32 components = defaults.u32At(4);
                if (components == 0 || components > 5)
                    return fail(EDE_BAD_VALUE, "animation default value", i);
                pointed(defaults, 8, components, "animation default value", i, true);
            }
            const SRecord scaling = pointed(a, 28, ERS_OFFSET_SCALE, "animation offset and scale", i, false);
            if (ok() && scaling) {
                // Four bytes of each are required here; the accessor later asks for 4 bytes per
                // quantised component and stays invalid if they are not there.
                pointed(scaling, 4, 4, "animation scales", i, true);
                pointed(scaling, 8, 4, "animation offsets", i, true);
            }
            if (!ok())
                return false;
        }
        return true;
    }

    bool checkEventsTrack() {
        const SRecord track = pointed(m_image.m_root, 44, ERS_EVENTS_TRACK, "events track", -1, false);
        if (!ok() || !track)
            return ok();
        const u32 keys = track.u32At(8);
        const u32 size = keyTimeSize(track.s32At(0));
        if (size == 0)
            return fail(EDE_BAD_VALUE, "events track time format");
        if (keys == 0)
            return fail(EDE_BAD_VALUE, "events track without keys");
        // Times at 12 and name lists at 20 run in parallel, one list per key, so both counts have
        // to be equal.
        if (track.u32At(16) != keys)
            return fail(EDE_BAD_INDEX, "events track lists");
        if (u64(keys) * size > 0xFFFFFFFFu)
            return fail(EDE_BAD_ARRAY, "events track times");
        pointed(track, 12, keys * size, "events track times", -1, true);
        SRecordArray lists;
        if (!ok() || !arrayField(track, 16, 20, ERS_EVENT_LIST, "events track lists", -1, lists))
            return false;
        for (u32 k = 0; k < lists.count; ++k) {
            SRecordArray names;
            if (!arrayField(lists[k], 0, 4, 4, "event names of key", k, names))
                return false;
            for (u32 n = 0; n < names.count; ++n)
                if (!text(names[n], 0, "event name of key", k, true))
                    return false;
        }
        return true;
    }

    bool checkSegments() {
        // The root field points to an 8-byte record that holds the count and the pointer of the
        // segments, so there is one more step than for a library. Without it the image has no
        // segments and passes.
        const SRecord vector = pointed(m_image.m_root, 48, 8, "animation segments", -1, false);
        SRecordArray segments;
        if (!ok() || !vector)
            return ok();
        if (!arrayField(vector, 0, 4, ERS_SEGMENT, "animation segments", -1, segments))
            return false;
        for (u32 s = 0; s < segments.count; ++s) {
            if (segments[s].s32At(4) < segments[s].s32At(0))
                return fail(EDE_BAD_VALUE, "animation segment times", s);
            if (!checkSegmentData(segments[s], s))
                return false;
        }
        return true;
    }

    // The file stores use count 0 for data of its on-demand section (read,
    // and checked, when played) and 1 for data embedded in the image, with
    // no file offset or size. Embedded blocks serve every sampler of every
    // animation, so each sampler's sources must be in the block and hold keys.
    bool checkSegmentData(const SRecord& segment, u32 s) {
        const s32 storage = segment.s32At(8);
        if (storage == SSegmentRecord::ES_ON_DEMAND)
            return segment.u32At(20) == 0 || fail(EDE_BAD_VALUE, "segment key data", s);
        if (storage != SSegmentRecord::ES_EMBEDDED || segment.u32At(12) != 0 || segment.u32At(16) != 0)
            return fail(EDE_BAD_VALUE, "segment key data", s);
        SKeyDataRecord data;
        static_cast<SRecord&>(data) = pointed(segment, 20, ERS_KEY_DATA_HEAD, "segment key data", s, true);
        if (!ok())
            return false;
        // The head is resolved first, since it holds the source count; the same address is then
        // resolved again for head and source table together, before an entry of the table is read.
        const u64 table = ERS_KEY_DATA_HEAD + u64(data.sourceCount()) * ERS_KEY_DATA_SOURCE;
        if (table > 0xFFFFFFFFu || !m_c.resolve(data.stored, static_cast<u32>(table)))
            return fail(EDE_BAD_ARRAY, "segment key data", s);
        const SRecordArray animations = library(EL_ANIMATIONS);
        for (u32 a = 0; a < animations.count; ++a) {
            SAnimationRecord animation;
            static_cast<SRecord&>(animation) = animations[a];
            const SRecordArray samplers = animation.samplers();
            if (samplers.count == 0)
                continue;
            const u32 timeSize = keyTimeSize(samplers[0].s32At(4));
            // A key format no track reads has size 0; it is checked as 1 byte per value, so its
            // values still have to lie in the image.
            const u32 valueSize = std::max(1u, storedValueSize(animation));
            char times[64], values[64];
            std::snprintf(times, sizeof(times), "key times of segment %u, animation", s);
            std::snprintf(values, sizeof(values), "key values of segment %u, animation", s);
            // There may be more value components than keys, as with 3 per position key; the
            // accessor divides by the track's component count when it sets its own key count.
            for (u32 k = 0; k < samplers.count; ++k) {
                u32 keys = 0, components = 0;
                if (!keySource(data, samplers[k].s32At(12), timeSize, times, a, keys) ||
                    !keySource(data, samplers[k].s32At(24), valueSize, values, a, components))
                    return false;
                // Every key has a value.
                if (components < keys)
                    return fail(EDE_BAD_ARRAY, values, a);
            }
        }
        return true;
    }

    // Returns the element count through count and proves that the source exists, has elements and
    // lies in the image at elementSize bytes each. The size test runs before elements(), because
    // the 32-bit product passed to it could otherwise wrap.
    bool keySource(const SKeyDataRecord& data, s32 source, u32 elementSize, const char* what, u32 animation,
                   u32& count) {
        if (source < 0 || static_cast<u32>(source) >= data.sourceCount())
            return fail(EDE_BAD_INDEX, what, animation);
        count = data.elementCount(static_cast<u32>(source));
        if (count == 0)
            return fail(EDE_BAD_VALUE, what, animation);
        if (u64(count) * elementSize > 0xFFFFFFFFu || !data.elements(static_cast<u32>(source), count * elementSize))
            return fail(EDE_BAD_ARRAY, what, animation);
        return true;
    }

    bool checkScene() {
        SRecordArray scene;
        if (!arrayField(m_image.m_root, 180, 184, ERS_INSTANCE_ENTRY, "scene", -1, scene))
            return false;
        return checkInstances(scene, 0);
    }

    const CDatabaseImage& m_image;
    const res::CContainer& m_c;
    const bool m_anyVersion;
    E_DATABASE_ERROR m_error = EDE_NONE;
    std::string m_where;
    // Node visits left, shared by checkNodes() and its quick scan over the whole run; run() sets
    // it before the visual scenes are walked.
    u32 m_nodeBudget = 0;
};

CDatabaseImage::CDatabaseImage(const boost::intrusive_ptr<res::CContainer>& container) : m_container(container) {
    // Starting at 0 lets the first intrusive_ptr, in create(), become the single owner.
    setReferenceCount(0);
    m_root.container = container.get();
    m_root.stored = container->getRoot();
    // If the root does not fit, data is null and run() refuses the image before reading a field.
    m_root.data = container->resolve(m_root.stored, ERS_ROOT);
}

CDatabaseImage::~CDatabaseImage() {}

const char* CDatabaseImage::getErrorName(E_DATABASE_ERROR error) {
    return error >= 0 && error < EDE_COUNT ? ErrorNames[error] : "unknown";
}

// Builds an image, has it checked in full and then fills the mesh records, in that order, because
// buildMeshes() follows pointers without tests. A refused image is logged and released, and null
// is returned. error, if given, ends as EDE_NONE on success and as EDE_BAD_ROOT when there is no
// container.
boost::intrusive_ptr<CDatabaseImage> CDatabaseImage::create(const boost::intrusive_ptr<res::CContainer>& container,
                                                            E_DATABASE_ERROR* error, bool anyVersion) {
    if (error)
        *error = EDE_BAD_ROOT;
    if (!container) {
        os::Printer::log("Collada database: no container", ELL_ERROR);
        return 0;
    }
    boost::intrusive_ptr<CDatabaseImage> image(new CDatabaseImage(container));
    CChecker checker(*image, anyVersion);
    const bool valid = checker.run();
    if (error)
        *error = checker.error();
    if (!valid) {
        os::Printer::logf(ELL_ERROR, "Collada database %s refused: %s: %s", container->getName().c_str(),
                          checker.where().c_str(), getErrorName(checker.error()));
        return 0;
    }
    image->buildMeshes();
    return image;
}

SRecordArray CDatabaseImage::getLibrary(E_LIBRARY library) const {
    const u32 offset = LibraryLayouts[library].offset;
    return m_root.array(offset, offset + 4, LibraryLayouts[library].elementSize);
}

s32 CDatabaseImage::findIndex(E_LIBRARY library, const char* id) const {
    if (!id)
        return -1;
    const SRecordArray elements = getLibrary(library);
    // A linear search in file order: of two elements with the same id the first is found, and
    // elements without an id are passed over.
    for (u32 i = 0; i < elements.count; ++i) {
        const char* own = elements[i].text(LibraryLayouts[library].idOffset);
        if (own && std::strcmp(own, id) == 0)
            return static_cast<s32>(i);
    }
    return -1;
}

s32 CDatabaseImage::findIndexByUrl(E_LIBRARY library, const char* url) const {
    // The first character is skipped without looking at it: "#box" searches for "box". Null and
    // empty URLs give -1.
    return url && url[0] ? findIndex(library, url + 1) : -1;
}

namespace {

// Searches depth first, testing a node before its children and the children before the next
// sibling, so the first match in that order wins. Nodes without an id are still descended into. An
// empty record means not found.
SNodeRecord findIn(const SRecordArray& nodes, const char* id) {
    for (u32 n = 0; n < nodes.count; ++n) {
        SNodeRecord node;
        static_cast<SRecord&>(node) = nodes[n];
        const char* own = node.id();
        if (own && std::strcmp(own, id) == 0)
            return node;
        SNodeRecord below = findIn(node.children(), id);
        if (below)
            return below;
    }
    return SNodeRecord();
}

} // namespace

SNodeRecord CDatabaseImage::findNode(const char* id) const {
    // Looks in the first visual scene; a node that occurs just in a later one is not found.
    const SVisualSceneRecord scene = get<SVisualSceneRecord>(EL_VISUAL_SCENES, 0);
    if (!scene || !id)
        return SNodeRecord();
    return findIn(scene.nodes(), id);
}

SNodeRecord CDatabaseImage::findNode(const SRecordArray& nodes, const char* id) {
    return id ? findIn(nodes, id) : SNodeRecord();
}

s32 CDatabaseImage::getIndex(E_LIBRARY library, const SRecord& record) const {
    const SRecordArray elements = getLibrary(library);
    // Works from the record's address, which must be the start of an element in this library's
    // array. With 40-byte elements, 80 bytes from the start is index 2 and 84 is no element. The
    // lower bound is tested first because the difference is turned into an unsigned size.
    if (!record || !elements.data || record.data < elements.data)
        return -1;
    const size_t offset = static_cast<size_t>(record.data - elements.data);
    if (offset % elements.elementSize || offset / elements.elementSize >= elements.count)
        return -1;
    return static_cast<s32>(offset / elements.elementSize);
}

// Null for an index past the library and for geometries that buildMeshes() left out. The mesh
// belongs to the image and is gone with it.
SMesh* CDatabaseImage::getMesh(u32 geometryIndex) const {
    if (geometryIndex >= m_geometries.size() || !m_geometries[geometryIndex])
        return 0;
    return &m_geometries[geometryIndex]->mesh;
}

// The asset mesh records point into the image; the engine's mesh records take
// non-const blocks because buffers may be filled from them, never written back.
void CDatabaseImage::buildMeshes() {
    const SRecordArray geometries = getLibrary(EL_GEOMETRIES);
    // One entry per geometry, so that library and mesh index are the same; entries for geometries
    // whose field at 8 is not 0 stay null.
    m_geometries.resize(geometries.count);
    for (u32 i = 0; i < geometries.count; ++i) {
        const SRecord g = geometries[i];
        if (g.s32At(8) != 0)
            continue;
        std::unique_ptr<SGeometryTables> t(new SGeometryTables());
        const SRecord mesh = g.pointer(12, ERS_MESH);
        SMesh& m = t->mesh;
        m.isInterleaved = mesh.u32At(0) != 0;
        if (m.isInterleaved) {
            const SRecord block = mesh.pointer(8, ERS_INTERLEAVED);
            const u32 columns = block.u32At(4);
            const SRecordArray offsets = block.array(4, 8, 4), types = block.array(12, 16, 4),
                               counts = block.array(20, 24, 4), quantization = block.array(28, 32, 4);
            m.vertexCount = mesh.u32At(4);
            t->columns.resize(columns);
            // Sized before the loop, because a quantized column keeps the address of its entry and
            // a later resize could move it.
            t->dequantization.resize(columns);
            for (u32 c = 0; c < columns; ++c) {
                SMesh::SInterleavedStream& column = t->columns[c];
                column.offset = offsets[c].u32At(0);
                column.valueType = static_cast<video::E_VERTEX_ATTRIBUTE_VALUE_TYPE>(types[c].u32At(0));
                column.componentCount = static_cast<u16>(counts[c].u32At(0));
                const SRecord q = quantization[c].pointer(0, ERS_QUANTIZATION);
                if (q) {
                    for (u32 k = 0; k < 3; ++k) {
                        t->dequantization[c].scale[k] = q.f32At(4 * k);
                        t->dequantization[c].offset[k] = q.f32At(12 + 4 * k);
                    }
                    column.dequantization = &t->dequantization[c];
                }
            }
            m.interleaved.stride = static_cast<u16>(block.u32At(0) & 0xFFFFu);
            m.interleaved.streams = t->columns.data();
            m.interleaved.streamCount = columns;
            // The multiplication repeats the one in checkInterleaved() with the same masked
            // stride, so it stays within 32 bits.
            m.interleaved.data =
                const_cast<u8*>(block.pointer(36, m.vertexCount * m.interleaved.stride).data);
        } else {
            const SRecordArray sources = mesh.array(4, 8, ERS_VERTEX_SOURCE);
            t->streams.resize(sources.count);
            for (u32 s = 0; s < sources.count; ++s) {
                const SRecord source = sources[s];
                SMesh::SStream& stream = t->streams[s];
                stream.valueType = static_cast<video::E_VERTEX_ATTRIBUTE_VALUE_TYPE>(source.u32At(0));
                stream.componentCount = static_cast<u16>(source.u32At(4));
                stream.valueCount = source.u32At(8);
                stream.data =
                    const_cast<u8*>(source.pointer(12, stream.valueCount * valueSize(stream.valueType)).data);
            }
            m.streams = t->streams.data();
            m.streamCount = sources.count;
        }
        const SRecordArray groups = mesh.array(12, 16, ERS_PRIMITIVE_GROUP);
        t->groups.resize(groups.count);
        for (u32 k = 0; k < groups.count; ++k) {
            const SRecord group = groups[k];
            SMeshBuffer& out = t->groups[k];
            out.primitiveKind = group.u32At(0);
            for (u32 s = 0; s < SMeshBuffer::ES_COUNT; ++s)
                out.sources[s] = group.s8At(FirstSourceByte + s);
            out.lowestIndex = group.u32At(32);
            out.highestIndex = group.u32At(36);
            out.indexCount = group.u32At(40);
            const u32 width = out.highestIndex < FirstWideIndex ? 2 : 4;
            out.indices = const_cast<u8*>(group.pointer(44, out.indexCount * width).data);
        }
        m.groups = t->groups.data();
        m.groupCount = groups.count;
        // Moving the unique_ptr hands over the tables without relocating them, so the mesh's
        // pointers into them still hold.
        m_geometries[i] = std::move(t);
    }
}

} // namespace collada
} // namespace quarn
