#pragma once

#include "quarn/collada/SAnimationSegmentData.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/res/CContainer.h"

#include <boost/intrusive_ptr.hpp>

#include <unordered_map>
#include <vector>

namespace quarn {
namespace io {
class IReadFile;
}
namespace scene {
class CMeshBuffer;
}
namespace video {
class CTextureManager;
class CMaterialVertexAttributeMap;
class IBuffer;
class ITexture;
}
namespace collada {

class IAnimationTrackEx;

// One loaded binary Collada database, cached by the resource file manager
// under its key. The image is never written: what the loading pass works
// out per record (textures of images, the effect of each material, the shape
// node of each emitter, the track of each animation, the source path) lives
// in tables here, one entry per
// record. The count starts at 1, the manager's map reference; every
// database handle adds its own.
class CResFile : public IReferenceCounted {
public:
    // Where a material's effect lies: nowhere, in this file's effects, or in
    // another loaded file (found again by key, so that file may be unloaded
    // without leaving a dangling record behind).
    struct SEffectLink {
        s32 index = -1;          // into this file's effects library
        core::stringc fileKey;   // the other file's key, or empty
        core::stringc effectId;  // the effect's id in that file
    };

    // heldFile: the read file whose memory the container views, or null
    // when the container owns its bytes (grabbed while the file lives).
    CResFile(const core::stringc& name, const boost::intrusive_ptr<res::CContainer>& container,
             const boost::intrusive_ptr<CDatabaseImage>& database, io::IReadFile* heldFile);
    ~CResFile() override;
    CResFile(const CResFile&) = delete;
    CResFile& operator=(const CResFile&) = delete;

    // The key: the normalised absolute path.
    const core::stringc& getName() const { return m_name; }
    res::CContainer* getContainer() const { return m_container.get(); }
    // Null for a dependency file (a second container), which other files
    // point into and which holds no database of its own.
    CDatabaseImage* getDatabase() const { return m_database.get(); }
    bool isLoadedInPlace() const { return m_heldFile != 0; }

    // The full path the file was read from when it keeps data read on demand
    // at its end; empty otherwise.
    const core::stringc& getSourcePath() const { return m_sourcePath; }
    void setSourcePath(const core::stringc& path) { m_sourcePath = path; }

    // The texture of image index, or null.
    video::ITexture* getTexture(u32 imageIndex) const;
    void setTexture(u32 imageIndex, const boost::intrusive_ptr<video::ITexture>& texture);
    // Textures given back on release are removed from this manager when it
    // is their last holder and auto-unload is on (counted).
    void setTextureManager(video::CTextureManager* textures);
    video::CTextureManager* getTextureManager() const { return m_textureManager; }

    const SEffectLink* getEffectLink(u32 materialIndex) const;
    void setEffectLink(u32 materialIndex, const SEffectLink& link);

    // The first instance of the node that gives emitter index its shape
    // (emitters of the node shape kind), or null.
    db::SInstanceEntry getEmitterShape(u32 emitterIndex) const;
    void setEmitterShape(u32 emitterIndex, const db::SInstanceEntry& instance);

    // The key data holder of segment index (made for every segment on the
    // first call), or null past the segments.
    SAnimationSegmentData* getSegmentData(u32 segmentIndex);

    // The track chosen for animation index, or null.
    IAnimationTrackEx* getTrack(u32 animationIndex) const;
    void setTrack(u32 animationIndex, IAnimationTrackEx* track);

    // Gives back every run-time object made from the records: textures of
    // images (removed from the texture manager when it is left their only
    // holder and autoUnload is set), the instance materials' attribute maps,
    // and the buffers built from meshes.
    void releaseObjects(bool autoUnload);
    // A buffer made over the image's bytes: the slot is emptied, and a
    // buffer that lives on elsewhere first forgets the client data it
    // borrowed (a driver-stored one keeps its size).
    static void releaseBuffer(boost::intrusive_ptr<video::IBuffer>& slot);
    // Lets a buffer stop reading the image while it stays in the slot: a
    // driver-stored one forgets its client data, one that owns its data is
    // left alone, any other takes a private copy (with a warning).
    static void releaseRemovableBuffer(boost::intrusive_ptr<video::IBuffer>& slot);
    // For a file with chunks, mask bit 0: the vertex and index buffers of
    // every built geometry. The chunks themselves stay: records resolve
    // into them for as long as the file lives.
    void releaseRemovableBuffers(u32 mask);

    // The slot of the mesh buffer that meshes sharing mesh buffers take for
    // primitive group `group` of geometry `geometry`; the first such mesh
    // fills it. Null for a geometry the database does not build or a group
    // it does not have. Emptied when the file goes, before the buffers.
    boost::intrusive_ptr<scene::CMeshBuffer>* getSharedMeshBufferSlot(u32 geometry, u32 group);
    // The slot of the vertex buffer over skin controller `controller`'s
    // influence data, shared by every skinned mesh of that record. Null
    // for an index past the controllers. Emptied when the file goes.
    boost::intrusive_ptr<video::IBuffer>* getSkinInfluenceBufferSlot(u32 controller);

    // Vertex attribute maps of instance materials: the map cached for an
    // instance material of this file (by its stored position), and the list
    // of the instance materials that hold one, newest first, through which
    // release gives the maps back.
    video::CMaterialVertexAttributeMap* getVertexAttributeMap(const db::SInstanceMaterialRecord& record) const;
    // False, nothing cached, for a record of another container.
    bool setVertexAttributeMap(const db::SInstanceMaterialRecord& record,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map);
    // Puts the record at the head of the list; one already listed stays where it is.
    void linkInstanceMaterial(const db::SInstanceMaterialRecord& record);
    // The stored positions on the list, head first.
    std::vector<u32> getLinkedInstanceMaterials() const;

private:
    template <class F>
    void forEachMeshBuffer(F f);
    void releaseVertexAttributeMaps();

    core::stringc m_name;
    // Declared before the database, which reads it.
    boost::intrusive_ptr<res::CContainer> m_container;
    boost::intrusive_ptr<CDatabaseImage> m_database;
    io::IReadFile* m_heldFile;
    video::CTextureManager* m_textureManager = 0;
    core::stringc m_sourcePath;
    std::vector<boost::intrusive_ptr<video::ITexture>> m_textures;
    std::vector<SEffectLink> m_effects;
    std::vector<IAnimationTrackEx*> m_tracks;
    std::vector<SAnimationSegmentData> m_segmentData;
    std::vector<db::SInstanceEntry> m_emitterShapes;
    // Per geometry, per primitive group.
    std::vector<std::vector<boost::intrusive_ptr<scene::CMeshBuffer>>> m_meshBuffers;
    std::vector<boost::intrusive_ptr<video::IBuffer>> m_skinInfluenceBuffers;
    // Per instance material with a cached map, by stored position.
    struct SInstanceMaterialSlot {
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map;
        u32 next = NoInstanceMaterial;
        bool linked = false;
    };
    static constexpr u32 NoInstanceMaterial = 0xFFFFFFFFu;
    std::unordered_map<u32, SInstanceMaterialSlot> m_instanceMaterials;
    u32 m_firstInstanceMaterial = NoInstanceMaterial;
};

} // namespace collada
} // namespace quarn
