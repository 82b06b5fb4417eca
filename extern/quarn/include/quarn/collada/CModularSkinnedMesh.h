#pragma once

#include "quarn/collada/ISkinnedMesh.h"
#include "quarn/collada/database/databaseRecords.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <vector>

namespace quarn {
namespace scene {
class CMeshBuffer;
}
namespace video {
class CDriverBinding;
class IBuffer;
}
namespace collada {

class CRootSceneNode;

// A skinned mesh assembled from interchangeable modules: named categories
// of alternative skinned meshes (controller instances of the database), at
// most one active per slot. The active modules are grouped by material:
// modules that skin into an output buffer (the software technique) and
// whose materials are interchangeable share one merged mesh buffer holding
// their other attributes, concatenated, and their triangles with 16-bit
// indices rebased; their skinning writes positions and normals straight
// into their range of it. Any other module keeps its own buffer. Buffers
// are rebuilt only when the modules change. The count starts at 0.
class CModularSkinnedMesh : public ISkinnedMesh {
public:
    // 16-bit indices reach this many vertices of one merged buffer.
    static constexpr u32 MAX_MERGED_VERTICES = 65536;
    enum E_SIZING { ES_GROW_ONLY = 0, ES_EXACT = 1 };

    struct SModule {
        s32 id = -1;
        boost::intrusive_ptr<ISkinnedMesh> mesh;
    };
    // One exposed buffer: merged (its own mesh buffer and vertex data) or
    // the mesh buffer 0 of its single module.
    struct SModularBuffer {
        SModularBuffer() = default;
        ~SModularBuffer();
        SModularBuffer(const SModularBuffer&) = delete;
        SModularBuffer& operator=(const SModularBuffer&) = delete;
        // Gives both blocks the asked sizes, under the policy.
        void reallocate(u32 vertexBytes, u32 indexBytes, bool exact);

        boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
        std::vector<u32> modules;
        boost::intrusive_ptr<video::IBuffer> vertexData;
        video::CDriverBinding* binding = 0;
        bool merged = true;
    };

    // sizing 0: exact, else grow-only. The driver is not used: modules are
    // built with the driver of the resource file manager's scene manager.
    CModularSkinnedMesh(const CColladaDatabase& database, const db::SInstanceModularSkinRecord& record,
                        CRootSceneNode* root, s32 sizing, bool useProcessBuffers, video::IVideoDriver* driver);
    ~CModularSkinnedMesh() override;

    // Module (an index in the slot's category, or -1) becomes the slot's.
    void setCategoryModule(s32 slot, s32 module, bool update);
    // By names; a category that is not known changes nothing.
    void setCategoryModule(const char* category, const char* module, bool update);
    u32 setModule(u32 slot, const boost::intrusive_ptr<ISkinnedMesh>& mesh);
    // count 0: one entry per existing slot.
    u32 setModules(const boost::intrusive_ptr<ISkinnedMesh>* meshes, u32 count);
    u32 setModuleCount(u32 count, bool update);
    u32 updateBuffer(bool useProcessBuffers);
    u32 reallocate(u32) { return 0; }

    u32 getCategoryCount() const { return m_record.categoryCount(); }
    u32 getSlotCount() const { return u32(m_slots.size()); }
    const char* getCategoryName(u32 category) const;
    s32 getCategoryId(const char* name) const;
    u32 getCategoryModuleCount(u32 slot) const;
    const char* getModuleName(u32 category, u32 module) const;
    s32 getModuleId(const char* name) const;
    s32 getCurrentModuleId(u32 slot) const { return m_slots[slot].id; }
    const char* getCurrentModuleName(u32 slot) const;
    const boost::intrusive_ptr<ISkinnedMesh>& getModuleMesh(u32 slot) const { return m_slots[slot].mesh; }
    const SModularBuffer& getModularBuffer(u32 index) const { return *m_buffers[index]; }

    E_MESH_TYPE getType() const override { return EMT_MODULAR_SKINNED; }
    boost::intrusive_ptr<scene::IMesh> clone() const override { return boost::intrusive_ptr<scene::IMesh>(); }
    u32 getMeshBufferCount() const override { return u32(m_buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override { return m_buffers[index]->material; }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override {
        return m_buffers[index]->attributeMap;
    }
    // The modules are not told.
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override;

    void onAnimate(u32 timeMs) override;
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver, u32 buffer) override;
    // A merged buffer's scratch memory, or the module's own.
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;
    void updateTechnique(u32 buffer) override;
    void skin(u32 buffer) override;
    bool needOutputBuffer() override { return m_needOutputBuffer; }
    // Passed on to the modules and kept.
    void setIsSkinningEnabled(bool enabled) override;

private:
    // Grouping: which buffer each module joins.
    void groupModules();
    bool joins(const SModularBuffer& buffer, const ISkinnedMesh& module, const video::CMaterial& material) const;
    // The vertices a merged buffer holds (of its modules that skin into it).
    u32 mergedVertexCount(const SModularBuffer& buffer) const;
    void buildMerged(SModularBuffer& buffer, bool useProcessBuffers);
    void mergeIndices(SModularBuffer& buffer, u32 indexCount);
    void skinMerged(SModularBuffer& buffer);

    db::SInstanceModularSkinRecord m_record;
    CRootSceneNode* m_root;
    std::vector<SModule> m_slots;
    std::vector<std::unique_ptr<SModularBuffer>> m_buffers;
    E_SIZING m_sizing;
    mutable core::aabbox3df m_box;
    bool m_needOutputBuffer = false;
    mutable bool m_boxDirty = true;
};

// Whether a module's material may share a merged buffer begun with another:
// equal hash codes, pass counts, shaders, packed render states and bound
// values in their current techniques.
bool areInterchangeable(const video::CMaterial& a, const video::CMaterial& b);

} // namespace collada
} // namespace quarn
