// The modular skinned mesh: module selection, grouping, merged buffers and
// skinning into them.
//
// A rebuild starts from nothing: modules are grouped in slot order, a module
// that skins into an output buffer joining the first merged buffer whose
// material is interchangeable with its own, as long as the merged buffer
// stays within the vertices 16-bit indices reach. A merged buffer holds
// every attribute but position and normal, copied once; its positions and
// normals come from a driver process buffer at draw time, into which each
// module's skinning writes through its own streams, pointed for the call
// at the module's range of the merged storage and always put back after.
// A module that skins into an output buffer but cannot be merged keeps its
// own buffer and its own process buffer.

#include "quarn/collada/CModularSkinnedMesh.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/CDriverBinding.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <algorithm>
#include <cstring>

namespace quarn {
namespace collada {

namespace {

// Skinning supplies these two attributes, so the complement of this mask selects what is copied
// once from the modules.
constexpr u32 PositionAndNormal = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);

// Null when the material has no renderer or its current technique has no pass; otherwise the
// shader of the first pass. Later passes are not consulted.
const video::IShader* passZeroShader(const video::CMaterial& material) {
    const video::CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    if (!renderer)
        return 0;
    const video::CMaterialRenderer::STechnique& technique = renderer->getTechnique(material.getTechnique());
    return technique.passCount ? technique.passes[0].shader.get() : 0;
}

// A null material or a missing shader gives 0, an empty mask, so callers can combine the result
// with other masks without testing for either.
u32 shaderAttributes(const video::CMaterial* material) {
    const video::IShader* shader = material ? passZeroShader(*material) : 0;
    return shader ? shader->getVertexAttributeMask() : 0;
}

// Modules are built for the device's driver, whatever the mesh was given.
video::IVideoDriver* moduleDriver() {
    CResFileManager* files = CResFileManager::Inst;
    scene::CSceneManager* scenes = files ? files->getSceneManager() : 0;
    return scenes ? scenes->getVideoDriver() : 0;
}

// The vertices of a module's buffer 0: those its streams count, or those
// its triangles reach when the streams leave the count open.
u32 vertexCountOf(const ISkinnedMesh& module) {
    if (module.getMeshBufferCount() == 0)
        return 0;
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = module.getMeshBuffer(0);
    if (!buffer || !buffer->getVertexStreams())
        return 0;
    // The larger count wins: streams that report 0 with triangles ending at 120 give 120, and
    // streams of 200 with the same triangles give 200. The grouping, copying, index and skinning
    // steps all size a module by this function, so their ranges agree.
    return std::max(buffer->getVertexStreams()->getVertexCount(), buffer->getPrimitiveStream().getVertexEnd());
}

// A module without buffers gives null, and groupModules then puts it in a group of its own.
boost::intrusive_ptr<video::CMaterial> materialOf(const ISkinnedMesh& module) {
    return module.getMeshBufferCount() ? module.getMaterial(0) : boost::intrusive_ptr<video::CMaterial>();
}

// Points a module's position (and normal) stream into merged storage for
// the life of the guard, and puts back what was there on every way out.
class CStreamRedirect {
public:
    // Members are initialised in the order they are declared, so the stream pointers are found
    // first, the copies taken next, and the body redirects last. A null normal makes m_normal the
    // end stream, which redirect and restore both skip, leaving the module's normals where they
    // were.
    CStreamRedirect(video::CVertexStreams& module, const video::SVertexStream& position,
                    const video::SVertexStream* normal, s32 delta)
        : m_streams(module), m_position(module.getStream(video::EVA_POSITION)),
          m_normal(normal ? module.getStream(video::EVA_NORMAL) : module.end()),
          m_savedPosition(m_position != module.end() ? *m_position : video::SVertexStream()),
          m_savedNormal(m_normal != module.end() ? *m_normal : video::SVertexStream(video::EVA_NORMAL)) {
        redirect(m_position, position, delta);
        if (normal)
            redirect(m_normal, *normal, delta);
    }
    ~CStreamRedirect() {
        restore(m_position, m_savedPosition);
        restore(m_normal, m_savedNormal);
    }
    // A copy would put the streams back a second time when destroyed, perhaps in the middle of a
    // later redirection.
    CStreamRedirect(const CStreamRedirect&) = delete;
    CStreamRedirect& operator=(const CStreamRedirect&) = delete;

    bool hasPosition() const { return m_position != m_streams.end(); }

private:
    // delta is in bytes and is added to the merged stream's own offset. Type, component count and
    // stride also come from the merged stream, so the module writes in the merged layout rather
    // than its own. A module lacking the attribute is left alone.
    void redirect(video::SVertexStream* stream, const video::SVertexStream& into, s32 delta) {
        if (stream == m_streams.end())
            return;
        stream->set(into.getBuffer(), u32(s32(into.getOffset()) + delta), into.getValueType(),
                    into.getComponentCount(), into.getStride());
        m_streams.updateStates(false);
    }
    void restore(video::SVertexStream* stream, const video::SVertexStream& saved) {
        if (stream == m_streams.end())
            return;
        stream->set(saved.getBuffer(), saved.getOffset(), saved.getValueType(), saved.getComponentCount(),
                    saved.getStride());
        m_streams.updateStates(false);
    }

    // Held by reference, so the module's mesh buffer must outlive the guard; skinMerged keeps it
    // in a local pointer for that reason.
    video::CVertexStreams& m_streams;
    video::SVertexStream* m_position;
    video::SVertexStream* m_normal;
    // Kept as copies, since set overwrites the module's streams in place.
    const video::SVertexStream m_savedPosition;
    const video::SVertexStream m_savedNormal;
};

} // namespace

// Compares each material at its current technique, going from the hash words through shaders and
// render states to the parameters. Equal hashes alone prove nothing, as different contents can
// share one, so the full comparison still follows.
bool areInterchangeable(const video::CMaterial& a, const video::CMaterial& b) {
    if (&a == &b)
        return true;
    const video::CMaterialRenderer* ra = a.getMaterialRenderer().get();
    const video::CMaterialRenderer* rb = b.getMaterialRenderer().get();
    // Without a renderer a material is interchangeable with itself alone, by the address test
    // above.
    if (!ra || !rb)
        return false;
    const u8 ta = a.getTechnique();
    const u8 tb = b.getTechnique();
    // The words are refreshed first when stale.
    if (a.getHashCodeOf(ta) != b.getHashCodeOf(tb))
        return false;
    const video::CMaterialRenderer::STechnique& techniqueA = ra->getTechnique(ta);
    const video::CMaterialRenderer::STechnique& techniqueB = rb->getTechnique(tb);
    if (techniqueA.passCount != techniqueB.passCount)
        return false;
    // The pass counts are known to be equal here, so p is valid in both techniques. Shaders are
    // compared by identity, states by value.
    for (u8 p = 0; p < techniqueA.passCount; ++p) {
        const video::SRenderPass& pa = techniqueA.passes[p];
        const video::SRenderPass& pb = techniqueB.passes[p];
        if (pa.shader != pb.shader || !(pa.state == pb.state))
            return false;
    }
    return a.areParametersEqual(ta, techniqueA.passCount, b, tb);
}

// The binding is owned by the group: getProcessBuffer receives its address when the buffer is
// prepared, and it is freed here with the group.
CModularSkinnedMesh::SModularBuffer::~SModularBuffer() {
    delete binding;
    binding = 0;
}

// Sizes the storage without keeping its contents: a replaced buffer starts zeroed, so both buffers
// have to be filled again afterwards. With exact unset, storage only grows: holding 4000 bytes, a
// request for 3000 keeps the 4000, while exact replaces them with 3000.
void CModularSkinnedMesh::SModularBuffer::reallocate(u32 vertexBytes, u32 indexBytes, bool exact) {
    auto give = [exact](video::IBuffer* buffer, u32 bytes) {
        if (!buffer)
            return;
        // A buffer with no data counts as empty whatever size it reports, so the first request for
        // any bytes allocates in both modes.
        const u32 current = buffer->getData() ? buffer->getSize() : 0;
        if ((current == 0 && bytes != 0) || (bytes != current && (exact || bytes > current)))
            buffer->reset(bytes, new u8[bytes](), true);
    };
    give(vertexData.get(), vertexBytes);
    give(meshBuffer ? meshBuffer->getPrimitiveStream().getIndexBuffer().get() : 0, indexBytes);
}

// A sizing of 0 asks for storage of exactly the needed size; any other value lets it only grow.
// The last parameter is not used, and the box is a cube from -1 to 1 until it is first computed
// from modules.
CModularSkinnedMesh::CModularSkinnedMesh(const CColladaDatabase& database, const db::SInstanceModularSkinRecord& record,
                                         CRootSceneNode* root, s32 sizing, bool useProcessBuffers, video::IVideoDriver*)
    : ISkinnedMesh(database, ""), m_record(record), m_root(root), m_sizing(sizing == 0 ? ES_EXACT : ES_GROW_ONLY),
      m_box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)) {
    // The slots must exist before modules are chosen, because setCategoryModule ignores a slot
    // past the end. Updates stay off during the loop so that the buffers are built once, with all
    // default modules in place.
    const u32 slots = m_record.slotCount();
    setModuleCount(slots, false);
    for (u32 i = 0; i < slots; ++i)
        setCategoryModule(s32(i), getModuleId(m_record.category(i).defaultModule()), false);
    updateBuffer(useProcessBuffers);
}

CModularSkinnedMesh::~CModularSkinnedMesh() {
    m_buffers.clear();
    m_slots.clear();
}

const char* CModularSkinnedMesh::getCategoryName(u32 category) const {
    return category < getCategoryCount() ? m_record.category(category).name() : 0;
}

// An exact, case-sensitive search in which the first match wins. Categories without a name are
// passed over, and -1 means null or not found.
s32 CModularSkinnedMesh::getCategoryId(const char* name) const {
    if (!name)
        return -1;
    for (u32 i = 0; i < getCategoryCount(); ++i) {
        const char* own = m_record.category(i).name();
        if (own && std::strcmp(own, name) == 0)
            return s32(i);
    }
    return -1;
}

// Returns 0 past the last slot, so a loop over the modules simply does not run.
u32 CModularSkinnedMesh::getCategoryModuleCount(u32 slot) const {
    return slot < m_record.slotCount() ? m_record.category(slot).moduleCount() : 0;
}

const char* CModularSkinnedMesh::getModuleName(u32 category, u32 module) const {
    if (category >= getCategoryCount())
        return 0;
    const db::SModularSkinCategoryRecord entry = m_record.category(category);
    return module < entry.moduleCount() ? entry.moduleName(module) : 0;
}

// Searches all categories but returns the index inside the one that matched, without telling which
// that was. With categories holding a, b and c, d, both "b" and "d" give 1. The caller has to
// apply the index to the right slot.
s32 CModularSkinnedMesh::getModuleId(const char* name) const {
    if (!name)
        return -1;
    for (u32 i = 0; i < getCategoryCount(); ++i) {
        const db::SModularSkinCategoryRecord entry = m_record.category(i);
        for (u32 m = 0; m < entry.moduleCount(); ++m) {
            const char* own = entry.moduleName(m);
            if (own && std::strcmp(own, name) == 0)
                return s32(m);
        }
    }
    return -1;
}

const char* CModularSkinnedMesh::getCurrentModuleName(u32 slot) const {
    const s32 id = m_slots[slot].id;
    if (id < 0 || slot >= m_record.slotCount())
        return 0;
    const db::SModularSkinCategoryRecord entry = m_record.category(slot);
    // Negative ids have already returned, so the cast to unsigned cannot turn one into a large
    // index.
    return u32(id) < entry.moduleCount() ? entry.moduleName(u32(id)) : 0;
}

// Builds the chosen module from the database and puts it in the slot. A slot out of range, or one
// that already has this id, returns before the rebuild, so repeating a choice costs nothing. A
// negative module empties the slot.
void CModularSkinnedMesh::setCategoryModule(s32 slot, s32 module, bool update) {
    if (slot < 0 || u32(slot) >= m_slots.size())
        return;
    SModule& entry = m_slots[size_t(slot)];
    if (entry.id == module)
        return;
    // The slot is emptied before the new module is built, so a failed construction leaves it empty
    // with id -1 instead of keeping the old module under a new choice.
    if (entry.mesh) {
        entry.mesh = 0;
        entry.id = -1;
    }
    // A module index past the slot's own category (a default found in
    // another category) builds nothing.
    if (module >= 0 && u32(slot) < m_record.slotCount() && u32(module) < m_record.category(u32(slot)).moduleCount()) {
        const db::SInstanceRecord instance = m_record.category(u32(slot)).module(u32(module));
        const boost::intrusive_ptr<IMesh> mesh = getDatabase().constructController(moduleDriver(), instance, m_root, true);
        // The static_cast depends on this type test. A mesh of another kind is dropped and the
        // slot stays empty.
        ISkinnedMesh* skinned = mesh && (mesh->getType() == EMT_SKINNED || mesh->getType() == EMT_MODULAR_SKINNED)
                                    ? static_cast<ISkinnedMesh*>(mesh.get())
                                    : 0;
        if (skinned) {
            entry.mesh = skinned;
            entry.id = module;
        }
    }
    // Bit 0 belongs to buffer 0. While it is set, the rebuild gives positions and normals a place
    // in the merged storage; while it is clear, their streams are left without a buffer.
    if (update)
        updateBuffer(!(m_preparedBuffers & 1u));
}

// An unknown category changes nothing, but an unknown module name becomes -1 and empties the slot.
void CModularSkinnedMesh::setCategoryModule(const char* category, const char* module, bool update) {
    const s32 slot = getCategoryId(category);
    if (slot >= 0)
        setCategoryModule(slot, getModuleId(module), update);
}

// Takes a mesh built elsewhere, or null to empty the slot. Passing the mesh already there returns
// before the rebuild, so the merged buffers survive. The result is 0 in either case.
u32 CModularSkinnedMesh::setModule(u32 slot, const boost::intrusive_ptr<ISkinnedMesh>& mesh) {
    if (slot >= m_slots.size() || m_slots[slot].mesh == mesh)
        return 0;
    m_slots[slot].mesh = mesh;
    updateBuffer(!(m_preparedBuffers & 1u));
    return 0;
}

// Replaces all slots with a single rebuild. The array must hold one entry per slot after the
// resize: count entries, or as many as there are slots now when count is 0. Null entries are
// allowed and leave their slots empty.
u32 CModularSkinnedMesh::setModules(const boost::intrusive_ptr<ISkinnedMesh>* meshes, u32 count) {
    if (count > 0)
        setModuleCount(count, false);
    for (size_t k = 0; k < m_slots.size(); ++k)
        m_slots[k].mesh = meshes[k];
    updateBuffer(!(m_preparedBuffers & 1u));
    return 0;
}

// Growing needs no rebuild, since new slots hold no mesh and add nothing to a group. Groups refer
// to slots by index, so after shrinking with update off the caller must run updateBuffer before
// the groups are used again.
u32 CModularSkinnedMesh::setModuleCount(u32 count, bool update) {
    const bool shrinks = count < m_slots.size();
    m_slots.resize(count);
    if (update && shrinks)
        updateBuffer(!(m_preparedBuffers & 1u));
    return 0;
}

// Counts afresh from the modules on each call, leaving out those that need no output buffer.
// groupModules uses it for the room still left, and buildMerged for the size of the storage.
u32 CModularSkinnedMesh::mergedVertexCount(const SModularBuffer& buffer) const {
    u32 vertices = 0;
    for (u32 slot : buffer.modules) {
        const ISkinnedMesh* module = m_slots[slot].mesh.get();
        if (module && const_cast<ISkinnedMesh*>(module)->needOutputBuffer())
            vertices += vertexCountOf(*module);
    }
    return vertices;
}

// A group that is not merged accepts no further module, so it holds exactly one. The module
// argument plays no part in the decision.
bool CModularSkinnedMesh::joins(const SModularBuffer& buffer, const ISkinnedMesh&, const video::CMaterial& material) const {
    return buffer.merged && buffer.material && areInterchangeable(*buffer.material, material);
}

// Tries the existing groups in order for each module and opens a new one if none takes it. Slot
// order therefore fixes both the group indices and the place of each module inside its merged
// buffer.
void CModularSkinnedMesh::groupModules() {
    for (u32 m = 0; m < m_slots.size(); ++m) {
        ISkinnedMesh* module = m_slots[m].mesh.get();
        if (!module)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = materialOf(*module);
        const bool output = module->needOutputBuffer();
        const u32 vertices = vertexCountOf(*module);
        bool joined = false;
        for (std::unique_ptr<SModularBuffer>& buffer : m_buffers) {
            if (!output || !material || !joins(*buffer, *module, *material))
                continue;
            // A group holding 40000 vertices cannot take 30000 more, as 16-bit indices tell only
            // 65536 apart. The search then goes on, since a later group with an interchangeable
            // material may still have room.
            const u32 total = mergedVertexCount(*buffer) + vertices;
            if (total > MAX_MERGED_VERTICES) {
                os::Printer::logf(ELL_ERROR,
                                  "Modular skinned mesh: the module of slot %u would bring a merged buffer to %u "
                                  "vertices, more than 16-bit indices reach; it is not merged there",
                                  m, total);
                continue;
            }
            buffer->modules.push_back(m);
            joined = true;
            break;
        }
        if (joined)
            continue;
        std::unique_ptr<SModularBuffer> buffer(new SModularBuffer());
        // The first module's material stands for the whole group; later modules are compared with
        // it and drawn with it.
        buffer->material = material;
        // Merged storage needs the material's shader and indices that reach
        // every vertex; otherwise the module draws on its own.
        buffer->merged = output && material && vertices <= MAX_MERGED_VERTICES;
        buffer->modules.push_back(m);
        m_buffers.push_back(std::move(buffer));
    }
}

// Discards all groups and their storage, so buffer indices and mesh buffers obtained before the
// call may no longer match. Unmerged groups get nothing built here because they draw from the
// module's own buffer.
u32 CModularSkinnedMesh::updateBuffer(bool useProcessBuffers) {
    m_buffers.clear();
    groupModules();
    m_needOutputBuffer = false;
    for (std::unique_ptr<SModularBuffer>& buffer : m_buffers) {
        if (!buffer->merged)
            continue;
        m_needOutputBuffer = true;
        buildMerged(*buffer, useProcessBuffers);
    }
    // The set of modules may have changed, so the next getBoundingBox has to compute the union
    // again.
    m_boxDirty = true;
    return 0;
}

// Lays out the streams, sizes the storage, then copies attributes and indices. The group must have
// a material, which groupModules ensures by merging only modules that have one.
void CModularSkinnedMesh::buildMerged(SModularBuffer& buffer, bool useProcessBuffers) {
    const u32 mask = shaderAttributes(buffer.material.get());
    // Storage comes from the driver of the material's renderer, not from moduleDriver. If that is
    // not an IVideoDriver the group stays without a mesh buffer, which skinMerged and
    // onPrepareBufferForRendering both test for.
    video::IVideoDriver* driver = dynamic_cast<video::IVideoDriver*>(buffer.material->getMaterialRenderer()->getDriver());
    QUARN_ASSERT(driver);
    if (!driver)
        return;
    const boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    const video::E_BUFFER_USAGE clientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);
    // Created empty, because the size depends on the stride, known only once setupStreams has laid
    // out the attributes.
    buffer.vertexData = driver->createBuffer(video::EBT_VERTEX, clientMemory, 0, 0, true);
    // With process buffers, positions and normals are left out of the layout, so the stored
    // vertices carry only the attributes that are copied once.
    const u16 stride = streams->setupStreams(buffer.vertexData, useProcessBuffers ? ~PositionAndNormal : ~0u);
    if (useProcessBuffers) {
        for (u32 attribute : {u32(video::EVA_POSITION), u32(video::EVA_NORMAL)}) {
            video::SVertexStream* stream = streams->getStream(attribute);
            if (stream == streams->end())
                continue;
            // The stream keeps its format, three floats, but has no buffer yet. skinMerged takes a
            // missing position buffer as a sign that there is nowhere to write.
            stream->set(0, 0, video::EVAVT_FLOAT, 3, 0);
            streams->updateStates(false);
        }
    }

    const u32 vertices = mergedVertexCount(buffer);
    u32 indices = 0;
    // The conditions match those of mergeIndices, so the total here is the number of indices
    // written there.
    for (u32 slot : buffer.modules) {
        ISkinnedMesh* module = m_slots[slot].mesh.get();
        if (module && module->needOutputBuffer() && module->getMeshBufferCount() && module->getMeshBuffer(0))
            indices += module->getMeshBuffer(0)->getPrimitiveStream().getIndexCount();
    }
    streams->setVertexCount(vertices);
    const boost::intrusive_ptr<video::IBuffer> indexData = driver->createBuffer(video::EBT_INDEX, clientMemory, 0, 0, true);
    buffer.meshBuffer = new scene::CMeshBuffer(
        streams, video::CPrimitiveStream(indexData, 0, indices, 0, vertices, video::EIT_16BIT, video::EPT_TRIANGLES));
    buffer.meshBuffer->setFlag(scene::CMeshBuffer::FLAG_APPENDED);
    // Must follow the creation of the mesh buffer, through which reallocate finds the index
    // buffer. An index takes 2 bytes: stride 20 with 1000 vertices and 3000 indices asks for 20000
    // and 6000 bytes.
    buffer.reallocate(u32(stride) * vertices, 2 * indices, m_sizing == ES_EXACT);

    // First vertex of the current module in the merged buffer. Modules of 300, 200 and 100
    // vertices start at 0, 300 and 500. mergeIndices and skinMerged walk the modules in the same
    // order and must arrive at the same starts.
    u32 base = 0;
    for (u32 slot : buffer.modules) {
        ISkinnedMesh* module = m_slots[slot].mesh.get();
        if (!module || !module->needOutputBuffer())
            continue;
        const boost::intrusive_ptr<scene::CMeshBuffer> own = module->getMeshBuffer(0);
        if (own && own->getVertexStreams())
            streams->copyStreams(*own->getVertexStreams(), 0, vertexCountOf(*module), base, ~PositionAndNormal);
        base += vertexCountOf(*module);
    }
    mergeIndices(buffer, indices);
}

// Joins the modules' index lists into one 16-bit list, moving each to its module's range of
// vertices. Needs the mesh buffer in place, with storage for indexCount indices.
void CModularSkinnedMesh::mergeIndices(SModularBuffer& buffer, u32 indexCount) {
    video::IBuffer* storage = buffer.meshBuffer->getPrimitiveStream().getIndexBuffer().get();
    u16* out = indexCount && storage ? static_cast<u16*>(storage->map(video::EBMA_WRITE)) : 0;
    if (!out)
        return;
    // base counts vertices and written counts indices; they advance independently from module to
    // module.
    u32 base = 0, written = 0;
    for (u32 slot : buffer.modules) {
        ISkinnedMesh* module = m_slots[slot].mesh.get();
        if (!module || !module->needOutputBuffer())
            continue;
        const boost::intrusive_ptr<scene::CMeshBuffer> own = module->getMeshBuffer(0);
        const u32 vertices = vertexCountOf(*module);
        if (!own) {
            base += vertices;
            continue;
        }
        const video::CPrimitiveStream& primitives = own->getPrimitiveStream();
        const video::IBuffer* source = primitives.getIndexBuffer().get();
        const u32 size = primitives.getIndexType() == video::EIT_32BIT ? 4u : 2u;
        // Limited to the room left, so a module cannot write past the storage whatever count it
        // reports.
        const u32 count = std::min(primitives.getIndexCount(), indexCount - written);
        const u8* in = source ? static_cast<const u8*>(source->map(video::EBRMA_CHEAPEST)) : 0;
        // Computed in 64 bits so that a large offset or count cannot wrap around and pass the
        // test. An offset of 600 with 300 two-byte indices needs a source of at least 1200 bytes.
        const bool fits = in && u64(primitives.getOffset()) + u64(count) * size <= source->getSize();
        // A module's indices count from its own first vertex, so index 5 of a module starting at
        // 300 becomes 305. The sum stays within 16 bits because groupModules limits the vertices
        // of a group.
        for (u32 k = 0; k < count; ++k) {
            u32 index = 0;
            if (fits && size == 2) {
                u16 v;
                // Copied bytewise, as the source offset need not be aligned for the index type.
                std::memcpy(&v, in + primitives.getOffset() + 2 * k, 2);
                index = v;
            } else if (fits) {
                std::memcpy(&index, in + primitives.getOffset() + 4 * k, 4);
            }
            // Degenerate triangles stand in for indices that could not be read.
            out[written + k] = u16(u16(index) + u16(base));
        }
        if (in)
            source->unmap();
        if (!fits)
            os::Printer::logf(ELL_ERROR, "Modular skinned mesh: the indices of slot %u cannot be read; not drawn", slot);
        // Advances for unreadable indices too, so the space reserved for this module is filled and
        // the next one starts where it was counted.
        written += count;
        base += vertices;
    }
    storage->unmap();
}

// The index must be that of an existing group. A merged group gives its merged buffer, null if
// that could not be built; an unmerged one has a single module and gives that module's buffer 0.
boost::intrusive_ptr<scene::CMeshBuffer> CModularSkinnedMesh::getMeshBuffer(u32 index) const {
    const SModularBuffer& buffer = *m_buffers[index];
    if (buffer.merged)
        return buffer.meshBuffer;
    const ISkinnedMesh* module = m_slots[buffer.modules[0]].mesh.get();
    return module && module->getMeshBufferCount() ? module->getMeshBuffer(0) : boost::intrusive_ptr<scene::CMeshBuffer>();
}

// Changes the group but not its modules, so it lasts until the next rebuild, which takes the
// materials from the modules again.
void CModularSkinnedMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                      const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (index >= m_buffers.size())
        return;
    m_buffers[index]->material = material;
    m_buffers[index]->attributeMap = attributeMap;
}

// Computed on demand after a change. The first module's box replaces the old one and the others
// extend it, so nothing of an earlier pose remains. Without any module the previous box is kept.
const core::aabbox3df& CModularSkinnedMesh::getBoundingBox() const {
    if (!m_boxDirty)
        return m_box;
    bool first = true;
    for (const SModule& slot : m_slots) {
        if (!slot.mesh)
            continue;
        const core::aabbox3df& box = slot.mesh->getBoundingBox();
        if (first) {
            m_box = box;
            first = false;
            continue;
        }
        // Two opposite corners are enough to extend one axis-aligned box over another.
        m_box.addInternalPoint(box.MaxEdge);
        m_box.addInternalPoint(box.MinEdge);
    }
    m_boxDirty = false;
    return m_box;
}

void CModularSkinnedMesh::onAnimate(u32 timeMs) {
    for (SModule& slot : m_slots)
        if (slot.mesh)
            slot.mesh->onAnimate(timeMs);
    m_boxDirty = true;
}

// A module takes part with its buffer 0 alone, hence the fixed index passed on.
void CModularSkinnedMesh::updateTechnique(u32 index) {
    for (u32 slot : m_buffers[index]->modules)
        if (m_slots[slot].mesh)
            m_slots[slot].mesh->updateTechnique(0);
}

void CModularSkinnedMesh::skin(u32 index) {
    SModularBuffer& buffer = *m_buffers[index];
    if (buffer.merged) {
        skinMerged(buffer);
        return;
    }
    for (u32 slot : buffer.modules)
        if (m_slots[slot].mesh)
            m_slots[slot].mesh->skin(0);
}

// Skins the modules one after another into the group's position and normal storage, in the order
// buildMerged copied their other attributes. Without position storage it returns having touched
// nothing.
void CModularSkinnedMesh::skinMerged(SModularBuffer& buffer) {
    if (!buffer.meshBuffer)
        return;
    video::CVertexStreams& merged = *buffer.meshBuffer->getVertexStreams();
    const video::SVertexStream* position = merged.getStream(video::EVA_POSITION);
    if (position == merged.end() || !position->getBuffer())
        return;
    const video::SVertexStream* normal = merged.getStream(video::EVA_NORMAL);
    // Normals without storage are treated as absent, so the guard leaves the modules' normal
    // streams alone.
    if (normal != merged.end() && !normal->getBuffer())
        normal = merged.end();
    // One mapping for every module: theirs nest inside it.
    const video::SVertexStream::SMapBuffer<u8> hold(*position, video::EBMA_WRITE);
    if (!hold)
        return;
    // The byte distance worked out from this stride is applied to normals as well, so both streams
    // need the same stride.
    const u32 stride = position->getStride();
    const u32 capacity = merged.getVertexCount();
    u32 vertex = 0;
    for (u32 slot : buffer.modules) {
        ISkinnedMesh* module = m_slots[slot].mesh.get();
        if (!module)
            continue;
        module->updateTechnique(0);
        // Such a module takes no range of the merged storage, so it is skinned as it stands and
        // vertex does not advance.
        if (!module->needOutputBuffer()) {
            module->skin(0);
            continue;
        }
        const boost::intrusive_ptr<scene::CMeshBuffer> own = module->getMeshBuffer(0);
        const u32 vertices = vertexCountOf(*module);
        // A module that grew since the rebuild would write past the storage.
        if (!own || vertex + vertices > capacity)
            break;
        {
            // The inner block ends the redirection before the next module begins. A module
            // starting at vertex 300 with stride 24 is moved by 7200 bytes.
            const CStreamRedirect redirect(*own->getVertexStreams(), *position, normal != merged.end() ? normal : 0,
                                           s32(vertex * stride));
            // A module without a position stream is not skinned, but its range is still stepped
            // over below, so later modules keep their places.
            if (redirect.hasPosition())
                module->skin(0);
        }
        vertex += vertices;
    }
}

// Obtains storage for positions and normals and skins into it at once. An unmerged group instead
// hands the request to its module, or skins it at the draw step if it needs no output buffer. With
// skinning disabled the buffer is reported ready and left as it is.
u32 CModularSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                                     u32 index) {
    if (!m_skinningEnabled)
        return EPBR_READY;
    SModularBuffer& buffer = *m_buffers[index];
    if (!buffer.merged) {
        ISkinnedMesh* module = m_slots[buffer.modules[0]].mesh.get();
        // A module that skins into process memory gets its own.
        if (module && module->needOutputBuffer())
            return module->onPrepareBufferForRendering(step, driver, 0);
        if (step == EPBS_DRAW)
            skin(index);
        return EPBR_READY;
    }
    if (!driver || !buffer.meshBuffer)
        return EPBR_DONT_REGISTER;
    // Asks only for what the shader reads, so a shader without normals gets storage for positions
    // alone.
    const u32 mask = shaderAttributes(buffer.material.get()) & PositionAndNormal;
    const video::CPrimitiveStream& primitives = buffer.meshBuffer->getPrimitiveStream();
    const u32 result = driver->getProcessBuffer(step == EPBS_REGISTER ? video::EPBT_BINDING : video::EPBT_SCRATCH,
                                                primitives.getVertexStart(), primitives.getVertexEnd(), mask,
                                                *buffer.meshBuffer->getVertexStreams(), &buffer.binding, false);
    // Skinning runs only when the driver reports a process buffer. The bit remembers that for
    // releaseProcessBuffer and later rebuilds; the test before the shift keeps it within the mask.
    if (result & EPBR_PROCESS_BUFFER) {
        if (index < MAX_PREPARED_BUFFERS)
            m_preparedBuffers |= 1u << index;
        skin(index);
    }
    return result;
}

void CModularSkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 index) {
    // A rebuild between the preparation and the release took the buffer away.
    if (index >= m_buffers.size()) {
        if (index < MAX_PREPARED_BUFFERS)
            m_preparedBuffers &= ~(1u << index);
        return;
    }
    SModularBuffer& buffer = *m_buffers[index];
    // Mirrors onPrepareBufferForRendering: where the module obtained a process buffer of its own,
    // the module has to release it. Merged groups go to the base class.
    ISkinnedMesh* module = buffer.merged ? 0 : m_slots[buffer.modules[0]].mesh.get();
    if (module && module->needOutputBuffer()) {
        module->releaseProcessBuffer(driver, 0);
        if (index < MAX_PREPARED_BUFFERS)
            m_preparedBuffers &= ~(1u << index);
        return;
    }
    ISkinnedMesh::releaseProcessBuffer(driver, index);
}

// Modules are told as well, because an unmerged one prepares its own buffer and decides by its own
// flag.
void CModularSkinnedMesh::setIsSkinningEnabled(bool enabled) {
    for (SModule& slot : m_slots)
        if (slot.mesh)
            slot.mesh->setIsSkinningEnabled(enabled);
    ISkinnedMesh::setIsSkinningEnabled(enabled);
}

} // namespace collada
} // namespace quarn
