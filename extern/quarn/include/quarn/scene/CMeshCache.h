/*
 * Keeps animated meshes under names, each entry holding a counted reference, so a mesh lives at
 * least as long as it is cached. Lookups by name, by position and by mesh pointer all work on one
 * array of entries. Procedural meshes are wrapped as animated meshes of a single frame and
 * registered in the same array, so they are found like the others. Positions are not lasting
 * handles: adding, removing or renaming an entry can shift the rest.
 */
#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/IMeshCache.h"

#include <vector>

namespace quarn {
namespace video {
class IVideoDriver;
}

namespace scene {

// The standard mesh cache: a sorted array searched by binary search. Its
// count starts at 1, the creator's reference.
class CMeshCache : public IMeshCache {
public:
    struct MeshEntry {
        core::stringc name;
        // The bytes compare as signed, so one of 0x80 or above sorts before all ASCII: 0xE9 counts
        // as -23 and comes ahead of 'A' at 65.
        boost::intrusive_ptr<IAnimatedMesh> mesh;

        // Byte by byte, each byte a signed 8-bit value; a prefix sorts first.
        bool operator<(const MeshEntry& other) const;
    };

    // The driver (not counted) builds the procedural meshes.
    explicit CMeshCache(video::IVideoDriver* driver);
    ~CMeshCache() override;

    void addMesh(const char* name, const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
    void removeMesh(const IAnimatedMesh* mesh) override;
    void removeMesh(const IMesh* mesh) override;
    u32 getMeshCount() const override { return static_cast<u32>(m_entries.size()); }
    // Signed so that -1 can mean not found. Test it before passing it on as a u32 index, where -1
    // would turn into 4294967295.
    s32 getMeshIndex(const IAnimatedMesh* mesh) const override;
    s32 getMeshIndex(const IMesh* mesh) const override;
    boost::intrusive_ptr<IAnimatedMesh> getMeshByIndex(u32 index) override;
    boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* name) override;
    const char* getMeshFilename(u32 index) const override;
    const char* getMeshFilename(const IAnimatedMesh* mesh) const override;
    const char* getMeshFilename(const IMesh* mesh) const override;
    bool setMeshFilename(u32 index, const char* name) override;
    bool setMeshFilename(const IAnimatedMesh* mesh, const char* name) override;
    bool setMeshFilename(const IMesh* mesh, const char* name) override;
    bool isMeshLoaded(const char* name) override { return getMeshByFilename(name) != 0; }
    void clear() override;
    void clearUnusedMeshes() override;

    boost::intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(u32 attributeMask, const char* name, const core::dimension2d<f32>& tileSize,
                     const core::dimension2d<u32>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map, f32 hillHeight,
                     const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeat) override;
    boost::intrusive_ptr<IAnimatedMesh> addArrowMesh(u32 attributeMask, const char* name, video::SColor shaftColor,
                                                     video::SColor headColor, u32 cylinderTessellation,
                                                     u32 coneTessellation, f32 height, f32 cylinderHeight,
                                                     f32 cylinderRadius, f32 coneRadius) override;
    boost::intrusive_ptr<IAnimatedMesh> addSphereMesh(u32 attributeMask, const char* name, f32 radius, u32 segments,
                                                      u32 rings) override;

private:
    // -1 when none.
    s32 findAnimated(const IAnimatedMesh* mesh) const;
    s32 findFrame(const IMesh* mesh) const;
    void removeAt(s32 index);
    bool rename(s32 index, const char* name);
    void sort();
    // Registers mesh as the one frame of a new animated mesh under name.
    boost::intrusive_ptr<IAnimatedMesh> addProcedural(const char* name, const boost::intrusive_ptr<CMesh>& mesh);

    // Kept in the order of MeshEntry's operator<. A name changed in place can break that order,
    // and a binary search may then miss entries that are present.
    std::vector<MeshEntry> m_entries;
    // A plain pointer, so the driver must outlive every call that builds a mesh.
    video::IVideoDriver* m_driver;
};

} // namespace scene
} // namespace quarn
