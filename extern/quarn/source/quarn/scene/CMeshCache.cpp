// Entries stay sorted by name so that lookups are a binary search. Only
// addMesh folds names (and each lookup folds its probe), so an entry renamed
// with capitals is kept but no lookup by name finds it again: renaming
// stores the name exactly as a loader gave it.
#include "quarn/scene/CMeshCache.h"

#include "quarn/core/Printer.h"
#include "quarn/core/heapsort.h"
#include "quarn/scene/SAnimatedMesh.h"
#include "quarn/scene/geometryCreators.h"

#include <algorithm>

namespace quarn {
namespace scene {

namespace {

// Only the ASCII letters A to Z change, so "Tree.BDAE" becomes "tree.bdae" and every other byte is
// kept as it is. Both callers turn a null name away before calling this.
core::stringc folded(const char* name) {
    core::stringc text(name);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

} // namespace

// The order that the sort and the binary search must share. Names compare byte by byte over their
// common length, and when that part is equal the shorter one comes first, so "tree" sorts before
// "tree2". The mesh plays no part, which lets a probe without a mesh be compared.
bool CMeshCache::MeshEntry::operator<(const MeshEntry& other) const {
    const size_t common = std::min(name.size(), other.name.size());
    for (size_t i = 0; i < common; ++i) {
        // Whether plain char is signed depends on the platform; the cast fixes one order
        // everywhere. A byte of 0xE9 counts as -23 and so sorts before 'a', which is 97.
        const s8 a = static_cast<s8>(name[i]), b = static_cast<s8>(other.name[i]);
        if (a != b)
            return a < b;
    }
    return name.size() < other.name.size();
}

CMeshCache::CMeshCache(video::IVideoDriver* driver) : m_driver(driver) {}

CMeshCache::~CMeshCache() { clear(); }

void CMeshCache::sort() {
    // Fewer than two entries are in order already, which also keeps the data pointer of an empty
    // vector out of the sort. A heap sort does not preserve the order of equal elements, so
    // entries of the same name may change places.
    if (m_entries.size() >= 2)
        core::heapsort(m_entries.data(), static_cast<s32>(m_entries.size()));
}

void CMeshCache::addMesh(const char* name, const boost::intrusive_ptr<IAnimatedMesh>& mesh) {
    // Every entry holds a mesh: dropping unused ones reads its count.
    if (!name || !mesh) {
        os::Printer::log("Mesh cache: an entry without a name or a mesh is not added", ELL_WARNING);
        return;
    }
    // A name that is already present is not refused: both entries stay, and a lookup by name
    // returns whichever of them sorts first.
    m_entries.push_back(MeshEntry{folded(name), mesh});
    // Sorting moves entries, so an index obtained before this call may stand for another mesh
    // afterwards.
    sort();
}

// The entries are ordered by name, not by mesh, so this has to be a linear scan. It gives the
// first match, or -1.
s32 CMeshCache::findAnimated(const IAnimatedMesh* mesh) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].mesh.get() == mesh)
            return static_cast<s32>(i);
    return -1;
}

// Matches against frame 0 of each entry, so a mesh that is only a later frame of an animation is
// not found. A null argument would match an entry whose frame 0 is null, which is why the callers
// test for null first.
s32 CMeshCache::findFrame(const IMesh* mesh) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].mesh && m_entries[i].mesh->getMesh(0).get() == mesh)
            return static_cast<s32>(i);
    return -1;
}

// Takes the -1 of a failed search as nothing to do. The upper end is not checked, so the index
// must come fresh from one of the find methods. Erasing keeps the remaining entries in order, and
// no sort is needed.
void CMeshCache::removeAt(s32 index) {
    if (index >= 0)
        m_entries.erase(m_entries.begin() + index);
}

// Drops one entry at most; the same mesh added under a second name stays cached under that name.
void CMeshCache::removeMesh(const IAnimatedMesh* mesh) {
    if (mesh)
        removeAt(findAnimated(mesh));
}

void CMeshCache::removeMesh(const IMesh* mesh) {
    if (mesh)
        removeAt(findFrame(mesh));
}

s32 CMeshCache::getMeshIndex(const IAnimatedMesh* mesh) const { return findAnimated(mesh); }

s32 CMeshCache::getMeshIndex(const IMesh* mesh) const { return mesh ? findFrame(mesh) : -1; }

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByIndex(u32 index) {
    return index < m_entries.size() ? m_entries[index].mesh : boost::intrusive_ptr<IAnimatedMesh>();
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByFilename(const char* name) {
    if (!name)
        return 0;
    MeshEntry probe{folded(name), 0};
    const std::vector<MeshEntry>::const_iterator found = std::lower_bound(m_entries.begin(), m_entries.end(), probe);
    // The search stops at the first entry not less than the probe, which need not be equal to it.
    // With "box" and "tree" stored, a probe of "cone" lands on "tree"; since "cone" is less than
    // "tree", the answer is null.
    if (found == m_entries.end() || probe < *found)
        return 0;
    return found->mesh;
}

// The text belongs to the entry, so the pointer must not be kept across a change to the cache.
const char* CMeshCache::getMeshFilename(u32 index) const {
    return index < m_entries.size() ? m_entries[index].name.c_str() : 0;
}

const char* CMeshCache::getMeshFilename(const IAnimatedMesh* mesh) const {
    const s32 index = findAnimated(mesh);
    return index >= 0 ? m_entries[index].name.c_str() : 0;
}

const char* CMeshCache::getMeshFilename(const IMesh* mesh) const {
    const s32 index = mesh ? findFrame(mesh) : -1;
    return index >= 0 ? m_entries[index].name.c_str() : 0;
}

// The new name can belong elsewhere in the order, so the entries are sorted again at once; the
// binary search relies on it. The index passed in may then stand for another entry.
bool CMeshCache::rename(s32 index, const char* name) {
    if (index < 0 || !name)
        return false;
    m_entries[index].name = name;
    sort();
    return true;
}

bool CMeshCache::setMeshFilename(u32 index, const char* name) {
    // The range test has to come first, because rename itself only rejects negative indices.
    return index < m_entries.size() && rename(static_cast<s32>(index), name);
}

bool CMeshCache::setMeshFilename(const IAnimatedMesh* mesh, const char* name) {
    return rename(findAnimated(mesh), name);
}

bool CMeshCache::setMeshFilename(const IMesh* mesh, const char* name) {
    return rename(mesh ? findFrame(mesh) : -1, name);
}

// Swapping with an empty temporary frees the storage as well as the entries; a plain clear would
// keep the vector's capacity.
void CMeshCache::clear() { std::vector<MeshEntry>().swap(m_entries); }

void CMeshCache::clearUnusedMeshes() {
    for (size_t i = 0; i < m_entries.size();) {
        // A count of 1 means that the cache's own reference is the last one. After an erase the
        // next entry slides into position i, so i advances only when an entry is kept.
        if (m_entries[i].mesh->getReferenceCount() == 1)
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Wraps a generated mesh as an animated one and caches it. The mesh goes in before the box is
// recalculated, so that the box can take it into account. The returned reference also keeps the
// entry through clearUnusedMeshes for as long as the caller holds it.
boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addProcedural(const char* name,
                                                               const boost::intrusive_ptr<CMesh>& mesh) {
    if (!mesh)
        return 0;
    boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh());
    animated->addMesh(mesh);
    animated->recalculateBoundingBox();
    addMesh(name, animated);
    return animated;
}

boost::intrusive_ptr<IAnimatedMesh>
CMeshCache::addHillPlaneMesh(u32 attributeMask, const char* name, const core::dimension2d<f32>& tileSize,
                             const core::dimension2d<u32>& tileCount,
                             const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map, f32 hillHeight,
                             const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeat) {
    if (!name)
        return 0;
    // A name already loaded wins: the cached mesh is returned and the shape arguments are ignored,
    // even if they differ from those it was built with.
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return addProcedural(name, createHillPlaneMesh(attributeMask, m_driver, tileSize, tileCount, material, map,
                                                   hillHeight, hillCount, textureRepeat));
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addArrowMesh(u32 attributeMask, const char* name,
                                                             video::SColor shaftColor, video::SColor headColor,
                                                             u32 cylinderTessellation, u32 coneTessellation,
                                                             f32 height, f32 cylinderHeight, f32 cylinderRadius,
                                                             f32 coneRadius) {
    if (!name)
        return 0;
    // As with the hill plane, new colours or sizes have no effect under a name that is already
    // loaded.
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return addProcedural(name, createArrowMesh(attributeMask, m_driver, cylinderTessellation, coneTessellation, height,
                                               cylinderHeight, cylinderRadius, coneRadius, shaftColor, headColor));
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addSphereMesh(u32 attributeMask, const char* name, f32 radius,
                                                              u32 segments, u32 rings) {
    if (!name)
        return 0;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return addProcedural(name, createSphereMesh(attributeMask, m_driver, radius, segments, rings));
}

} // namespace scene
} // namespace quarn
