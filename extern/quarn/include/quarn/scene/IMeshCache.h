#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"
#include "quarn/scene/IAnimatedMesh.h"

namespace quarn {
namespace scene {

// The scene manager's registry of loaded meshes by file name. Names are
// stored folded to lower case (ASCII letters only) and kept sorted, so a
// lookup ignores the case of those letters; the same name may be added
// twice. Returned names point into the entry and stay valid until it is
// renamed, moved by a sort or removed.
class IMeshCache : public IReferenceCounted {
public:
    // A null name or mesh adds nothing.
    virtual void addMesh(const char* name, const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    // The first entry of that mesh (or whose frame 0 is that mesh); the
    // other entries keep their order.
    virtual void removeMesh(const IAnimatedMesh* mesh) = 0;
    virtual void removeMesh(const IMesh* mesh) = 0;
    virtual u32 getMeshCount() const = 0;
    // -1 when no entry holds it.
    virtual s32 getMeshIndex(const IAnimatedMesh* mesh) const = 0;
    virtual s32 getMeshIndex(const IMesh* mesh) const = 0;
    // Null past the count.
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByIndex(u32 index) = 0;
    // Null when no entry has the folded name.
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* name) = 0;
    // Null past the count or when no entry holds the mesh.
    virtual const char* getMeshFilename(u32 index) const = 0;
    virtual const char* getMeshFilename(const IAnimatedMesh* mesh) const = 0;
    virtual const char* getMeshFilename(const IMesh* mesh) const = 0;
    // Stores name as given (not folded) and sorts again; false when no
    // entry matches.
    virtual bool setMeshFilename(u32 index, const char* name) = 0;
    virtual bool setMeshFilename(const IAnimatedMesh* mesh, const char* name) = 0;
    virtual bool setMeshFilename(const IMesh* mesh, const char* name) = 0;
    virtual bool isMeshLoaded(const char* name) = 0;
    virtual void clear() = 0;
    // Drops the entries nothing but the cache holds (by the animated mesh's
    // own count: holders of its frame meshes do not keep it).
    virtual void clearUnusedMeshes() = 0;

    // Procedural meshes under a name: the registered mesh when the name is
    // known (whatever its shape), else a new one-frame mesh registered under
    // it; null for a null name or a shape that cannot be built. The shape
    // arguments are those of the creators in geometryCreators.h.
    virtual boost::intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(u32 attributeMask, const char* name, const core::dimension2d<f32>& tileSize,
                     const core::dimension2d<u32>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map, f32 hillHeight,
                     const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeat) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> addArrowMesh(u32 attributeMask, const char* name,
                                                             video::SColor shaftColor, video::SColor headColor,
                                                             u32 cylinderTessellation, u32 coneTessellation,
                                                             f32 height, f32 cylinderHeight, f32 cylinderRadius,
                                                             f32 coneRadius) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> addSphereMesh(u32 attributeMask, const char* name, f32 radius,
                                                              u32 segments, u32 rings) = 0;
};

} // namespace scene
} // namespace quarn
