// The scene manager: construction, meshes, finders and the frame.
//
// Registration only appends plain entries; the lists are sorted in place by
// heap sort (std::make_heap/sort_heap: no allocation, not stable) right
// before they are drawn, and emptied after, keeping their capacity. The
// camera and light lists need the camera position, so setupCamera runs
// before the tree walk and lets the active camera register first: when the
// walk reaches it again, its second registration is refused.
//
// Nothing outside a frame may keep entries: the render-data list that no
// step draws and the shadow-receiver list are emptied with the others, so
// they cannot grow without bound or hold nodes that were deleted since.
//
// "calls" and "culled" are process-wide (every manager counts into them)
// and published into the parameters of the manager whose frame ends.
#include "quarn/scene/CSceneManager.h"

#include "CChildSnapshot.h"
#include "CSceneManagerRootNode.h"
#include "sceneFile.h"

#include "quarn/core/ICursorControl.h"
#include "quarn/core/IDevice.h"
#include "quarn/core/IGUIEnvironment.h"
#include "quarn/core/Timer.h"
#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/xml/IXMLWriter.h"
#include "quarn/scene/CAnimatedMeshSceneNode.h"
#include "quarn/scene/CBillboardSceneNode.h"
#include "quarn/scene/CBillboardTextSceneNode.h"
#include "quarn/scene/CTextSceneNode.h"
#include "quarn/scene/CSkyBoxSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/CMeshCache.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/CTerrainSceneNode.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/IMeshLoader.h"
#include "quarn/scene/ISceneCollisionManager.h"
#include "quarn/scene/ISceneNodeAnimatorFactory.h"
#include "quarn/scene/ISceneNodeFactory.h"
#include "quarn/scene/IShadowReceiverTarget.h"
#include "quarn/scene/colladaMeshLoader.h"
#include "quarn/scene/sharedParticleBuffers.h"
#include "quarn/scene/SViewFrustum.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/batching/CBatchDriver.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <algorithm>
#include <cmath>

namespace quarn {
namespace scene {

namespace {

// An accepted registration adds to calls alone and a refused one adds to both, so calls minus
// culled is the number of accepted ones: 10 accepted and 2 refused publish 12 and 2. A node that
// isCulled turns away during the tree walk adds to neither.
u32 s_calls = 0;
u32 s_culled = 0;

const c8* const DrawnParameter = "drawn";
const c8* const CallsParameter = "calls";
const c8* const CulledParameter = "culled";
const c8* const ZWriteOnTransparentParameter = "Allow_ZWrite_On_Transparent";
const u8 DefaultClearStencil = 127;
// 2^32: the first scene time a 32-bit millisecond count cannot hold.
const f32 MaxSceneTime = 4294967296.0f;
const video::SColor DefaultShadowColor(0, 0, 0, 150);

template <class T>
void grabIfAny(T* object) {
    if (object)
        object->grab();
}

template <class T>
void dropIfAny(T* object) {
    if (object)
        object->drop();
}

// An index past the end gives null, so a caller can count up from 0 until it gets null without
// asking for the size.
template <class T>
T* itemAt(const std::vector<T*>& list, u32 index) {
    return index < list.size() ? list[index] : 0;
}

// Counts the attempt under both counters and hands back the false that the registering method
// returns.
bool refuse() {
    ++s_calls;
    ++s_culled;
    return false;
}

// less(a, b) means that a is drawn earlier: sort_heap leaves the list ascending by less. It must
// be a strict ordering, false for equal entries. Entries that compare equal can end in either
// order, so a comparison that needs a steady result has to break its own ties.
template <class TEntry, class TLess>
void heapSort(std::vector<TEntry>& list, TLess less) {
    if (list.size() < 2)
        return;
    std::make_heap(list.begin(), list.end(), less);
    std::sort_heap(list.begin(), list.end(), less);
}

// The solid order of an entry (CSceneManager::solidBefore) as two integers
// compared in turn: the layer, highest first, and whether a material is set
// (none first); then the node's address when there is no material, else the
// material's hash and the vertex count.
struct SSolidKey {
    // Bit 0 is the material flag and the 32 bits above it hold the turned-round layer, so the
    // layer decides before the flag does.
    u64 first;
    // Compared when layer and material flag agree, so an address is compared with another address
    // here and a hash with another hash.
    u64 second;
    // Position of the entry in the unsorted list, which is how the entry is found again once the
    // keys have been sorted.
    u32 index;
};

// A function object, so that the heap's loops inline it.
struct SSolidKeyBefore {
    bool operator()(const SSolidKey& a, const SSolidKey& b) const {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }
};

// The heap sort of the solid list on keys made once per entry. Every
// comparison answers as solidBefore would on the same two entries, so the
// heap takes the same steps and the entries end in the same order; only the
// comparisons are cheap (no calls, no pointer chasing) and the moves are of
// keys, the entries moving once at the end.
template <class TEntry>
void heapSortSolid(std::vector<TEntry>& list) {
    const size_t count = list.size();
    if (count < 2)
        return;
    // Scratch space that keeps its capacity from one sort to the next. It is shared by the
    // managers that sort the same entry type, so the sort must not run on two threads at once, and
    // the hash and vertex count calls below must not lead back into it.
    static std::vector<SSolidKey> keys;
    static std::vector<TEntry> sorted;
    keys.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const TEntry& entry = list[i];
        // Flipping the sign bit makes signed layers compare correctly as unsigned numbers, and the
        // complement then turns the order round so that the highest layer comes first. Layer 1
        // becomes 0x7FFFFFFE, layer 0 becomes 0x7FFFFFFF and layer -1 becomes 0x80000000.
        const u32 layer = ~((u32)entry.layer ^ 0x80000000u);
        SSolidKey& key = keys[i];
        key.index = (u32)i;
        if (entry.material) {
            // The flipped sign bit keeps the order of signed counts when they are compared as
            // unsigned: 5 becomes 0x80000005, and -1 would become 0x7FFFFFFF, below it.
            const u32 vertices = (u32)entry.node->getRenderVertexCount(entry.renderData) ^ 0x80000000u;
            // The set low bit puts the entry after those of its layer without a material. In layer
            // 0 the two values are 0xFFFFFFFF with a material and 0xFFFFFFFE without. The shift is
            // done in 64 bits so that the layer's top bit is not lost.
            key.first = ((u64)layer << 1) | 1u;
            // With the hash in the high half, the vertex count in the low half matters only
            // between equal hashes.
            key.second = ((u64)entry.material->getHashCode() << 32) | vertices;
        } else {
            key.first = (u64)layer << 1;
            key.second = (u64)(uintptr_t)entry.node;
        }
    }
    std::make_heap(keys.begin(), keys.end(), SSolidKeyBefore());
    std::sort_heap(keys.begin(), keys.end(), SSolidKeyBefore());
    // The entries are moved out by index into a second vector, because moving them within the list
    // would overwrite entries that are still to be read. An index occurs once among the keys, so
    // no entry is moved twice.
    sorted.clear();
    sorted.reserve(count);
    for (const SSolidKey& key : keys)
        sorted.push_back(std::move(list[key.index]));
    // The list takes over the sorted buffer, and the scratch vector takes the list's old one for
    // the next sort.
    list.swap(sorted);
    // Destroys what the moves left in the old entries while keeping the buffer, so the static
    // vector holds on to no material between sorts.
    sorted.clear();
}

// Boxes that merely touch count as overlapping, since the comparisons include equality: a box from
// X 5 to 6 is not outside a view that ends at X 5.
bool outsideBox(const core::aabbox3df& box, const core::aabbox3df& view) {
    // Written as "not inside" so that a NaN on either side culls.
    return !(box.MinEdge.X <= view.MaxEdge.X && box.MinEdge.Y <= view.MaxEdge.Y &&
             box.MinEdge.Z <= view.MaxEdge.Z && box.MaxEdge.X >= view.MinEdge.X &&
             box.MaxEdge.Y >= view.MinEdge.Y && box.MaxEdge.Z >= view.MinEdge.Z);
}

// The box corner furthest against the normal is outside: so is the box.
bool outsidePlane(const core::aabbox3df& box, const core::plane3df& plane) {
    // Along each axis this picks the edge with the smallest signed distance to the plane. For
    // normal (1,0,0) and a box from X 3 to 5 it takes X 3: against a plane at X 4 the distance is
    // -1, so the straddling box stays.
    const core::vector3df corner(plane.Normal.X < 0 ? box.MaxEdge.X : box.MinEdge.X,
                                 plane.Normal.Y < 0 ? box.MaxEdge.Y : box.MinEdge.Y,
                                 plane.Normal.Z < 0 ? box.MaxEdge.Z : box.MinEdge.Z);
    // Plane normals must point out of the frustum for this sign to be right. A corner exactly on
    // the plane is not outside.
    return plane.getDistanceTo(corner) > 0;
}

// Left squared because the callers only order by it or add to it. Anything combined with the
// result must therefore be in squared units as well.
f32 squaredDistance(const core::vector3df& a, const core::vector3df& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    const f32 dz = a.Z - b.Z;
    return dy * dy + dx * dx + dz * dz;
}

u8 passCountOf(const video::CMaterial& material, u8 technique) {
    return material.getMaterialRenderer()->getTechnique(technique).passCount;
}

} // namespace

// Whatever the constructor grabs or creates, the destructor drops once. m_currentDriver is a plain
// copy of the driver pointer without a reference of its own; the one taken for m_videoDriver
// covers it as long as both name the same driver.
CSceneManager::CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                             gui::IGUIEnvironment* guiEnvironment)
    : m_root(0), m_currentDriver(driver), m_videoDriver(driver), m_batchDriver(0), m_fileSystem(fileSystem),
      m_guiEnvironment(guiEnvironment), m_cursorControl(cursorControl), m_collisionManager(0),
      m_currentEntry{0, 0, 0}, m_nextEntry{0, 0, 0}, m_activeCamera(0), m_cameraPosition(0, 0, 0),
      m_ambientLight(0, 0, 0, 0), m_parameters(io::createAttributes()), m_meshCache(meshCache),
      m_currentPass(ESNRP_NONE), m_cullingEnabled(true), m_sceneTime(0), m_compiling(false) {
    if (m_videoDriver) {
        const IDevice* device = m_videoDriver->getDevice();
        const SCreationParameters configuration = device ? device->getCreationParameters() : SCreationParameters();
        // The batch buffer sizes come from the device's creation parameters, or from the defaults
        // of SCreationParameters when the driver has no device. Without a driver there is no batch
        // driver, and m_batchDriver stays null.
        m_batchDriver =
            new video::CBatchDriver(configuration.BatchVertexBytes, configuration.BatchIndexBytes, m_videoDriver);
        m_videoDriver->setClearStencil(DefaultClearStencil);
    }
    // The root is made before the collision manager, the mesh loader and the factories, because
    // those receive this manager while it is still being built.
    m_root = new CSceneManagerRootNode();
    m_root->setSceneManager(this);
    grabIfAny(m_videoDriver);
    grabIfAny(m_cursorControl);
    grabIfAny(m_guiEnvironment);
    // A cache passed in is shared and gets an extra reference; one made here starts with the
    // reference of its creation. Either way the manager owns exactly one, and the destructor's
    // single drop fits both.
    if (m_meshCache)
        m_meshCache->grab();
    else
        m_meshCache = new CMeshCache(m_videoDriver);
    m_collisionManager = createSceneCollisionManager(this, m_videoDriver);
    // The list takes over the creation reference, so there is no grab here, unlike in
    // addExternalMeshLoader, where the caller keeps its own.
    m_meshLoaders.push_back(createColladaMeshLoader(this, m_fileSystem));
    ISceneNodeFactory* nodeFactory = createDefaultSceneNodeFactory(this, m_cursorControl, m_fileSystem);
    registerSceneNodeFactory(nodeFactory);
    // Registering took a reference for the list, so the one from creation is given back. The
    // animator factory below follows the same pattern.
    nodeFactory->drop();
    ISceneNodeAnimatorFactory* animatorFactory = createDefaultSceneNodeAnimatorFactory(this, m_cursorControl);
    registerSceneNodeAnimatorFactory(animatorFactory);
    animatorFactory->drop();
    setShadowColor(DefaultShadowColor);
}

CSceneManager::~CSceneManager() {
    // Queued and kept nodes go first, while the root, the collision manager and the mesh cache
    // still exist for any code that runs as a node is removed or destroyed.
    clearDeletionList();
    releaseKeptNodes();
    dropIfAny(m_cursorControl);
    m_collisionManager->drop();
    dropIfAny(m_guiEnvironment);
    for (IMeshLoader* loader : m_meshLoaders)
        loader->drop();
    // Gives back the camera reference that setActiveCamera took; the camera may still live on in
    // the tree.
    setActiveCamera(0);
    m_meshCache->drop();
    for (ISceneNodeFactory* factory : m_nodeFactories)
        factory->drop();
    for (ISceneNodeAnimatorFactory* factory : m_animatorFactories)
        factory->drop();
    // Entries outlive no frame, but a registration made outside drawAll may
    // still hold a material.
    m_solidList.clear();
    m_transparentList.clear();
    // Targets may hold textures of the driver released below.
    m_shadowReceiverTargets.clear();
    // The tree's root goes after the lists and targets but before the drivers, so nodes destroyed
    // with it can still reach the video driver.
    m_root->drop();
    // The batch driver was built on the video driver and therefore goes before it.
    dropIfAny(m_batchDriver);
    dropIfAny(m_videoDriver);
    releaseSharedParticleBuffers();
    m_parameters->drop();
}

void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addString("Name", m_root->getName(), false);
    out->addInt("Id", m_root->getID(), false);
    out->addColorf("AmbientLight", m_ambientLight, false);
}

// Takes back the three values that serializeAttributes writes. The rest of the root's state is not
// read but set to fixed values, so a loaded scene does not inherit a transform, a hidden root or a
// culling type from what was there before.
void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    if (!in)
        return;
    m_root->setName(in->getString("Name"));
    m_root->setID(in->getInt("Id"));
    m_ambientLight = in->getColorf("AmbientLight");
    // An identity transform on the root leaves the positions of its direct children equal to their
    // absolute positions.
    m_root->setPosition(core::vector3df(0, 0, 0));
    m_root->setRotation(core::quaternion(0, 0, 0, 1));
    m_root->setScale(core::vector3df(1, 1, 1));
    m_root->setVisible(true);
    // With ECT_NONE, isCulled answers false for the root. If the root could be culled, the walk
    // would stop there and the whole scene would vanish.
    m_root->setAutomaticCulling(ECT_NONE);
    m_root->setIsDebugObject(false);
    // Has to follow the transform setters above, so that the absolute transform is made from the
    // reset values.
    m_root->updateAbsolutePosition(false);
}

// Takes a reference for each entry in the list. A factory registered twice is listed twice and
// dropped twice by the destructor, so the count still balances. Null is ignored.
void CSceneManager::registerSceneNodeFactory(ISceneNodeFactory* factory) {
    if (!factory)
        return;
    factory->grab();
    m_nodeFactories.push_back(factory);
}

void CSceneManager::registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory) {
    if (!factory)
        return;
    factory->grab();
    m_animatorFactories.push_back(factory);
}

ISceneNodeFactory* CSceneManager::getSceneNodeFactory(u32 index) const { return itemAt(m_nodeFactories, index); }

ISceneNodeAnimatorFactory* CSceneManager::getSceneNodeAnimatorFactory(u32 index) const {
    return itemAt(m_animatorFactories, index);
}

IMeshLoader* CSceneManager::getMeshLoader(u32 index) const { return itemAt(m_meshLoaders, index); }

ISceneNode* CSceneManager::addSceneNode(const c8* typeName, ISceneNode* parent) {
    if (!parent)
        parent = m_root;
    // Newest factory first, so one registered later can take over a type name that the default
    // factory also knows. A factory that returns null passes the request on to the next older one.
    for (auto factory = m_nodeFactories.rbegin(); factory != m_nodeFactories.rend(); ++factory) {
        if (ISceneNode* node = (*factory)->addSceneNode(typeName, parent))
            return node;
    }
    return 0;
}

const c8* CSceneManager::getSceneNodeTypeName(E_SCENE_NODE_TYPE type) const {
    // Searched in the same direction as addSceneNode, so for a type that several factories name,
    // the most recently registered one answers.
    for (auto factory = m_nodeFactories.rbegin(); factory != m_nodeFactories.rend(); ++factory) {
        if (const c8* name = (*factory)->getCreateableSceneNodeTypeName(type))
            return name;
    }
    return 0;
}

const c8* CSceneManager::getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const {
    // Runs oldest first, the reverse of getSceneNodeTypeName: the default animator factory,
    // registered in the constructor, answers before any added later.
    for (ISceneNodeAnimatorFactory* factory : m_animatorFactories) {
        if (const c8* name = factory->getCreateableSceneNodeAnimatorTypeName(type))
            return name;
    }
    return 0;
}

// Scene files ----------------------------------------------------------------

bool CSceneManager::saveScene(const c8* fileName, ISceneUserDataSerializer* userData) {
    // A missing file system and a null name both end as a null file, and so as false.
    io::IWriteFile* file = m_fileSystem && fileName ? m_fileSystem->createAndWriteFile(fileName) : 0;
    if (!file)
        return false;
    const bool saved = saveScene(file, userData);
    file->drop();
    return saved;
}

// The caller keeps its file; only the writer made here is dropped. True means that a writer could
// be created and the scene was handed to it; no result is taken from the writing itself.
bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataSerializer* userData) {
    io::IXMLWriter* writer = file ? io::createXMLWriter(file) : 0;
    if (!writer)
        return false;
    sceneFile::write(*this, *writer, userData);
    writer->drop();
    return true;
}

bool CSceneManager::loadScene(const c8* fileName, ISceneUserDataSerializer* userData) {
    io::IReadFile* file = m_fileSystem && fileName ? m_fileSystem->createAndOpenFile(fileName) : 0;
    if (!file) {
        os::Printer::log("Unable to open scene file", fileName ? fileName : "", ELL_ERROR);
        return false;
    }
    const bool loaded = loadScene(file, userData);
    file->drop();
    return loaded;
}

// The file stays the caller's and the reader is dropped whether reading succeeds or not. The
// file's own name goes along to the scene reader.
bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataSerializer* userData) {
    if (!file) {
        os::Printer::log("Unable to open scene file", ELL_ERROR);
        return false;
    }
    io::IQuarnXMLReader* reader = io::createIXMLReader(file);
    if (!reader) {
        os::Printer::log("Scene is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    const bool loaded = sceneFile::read(*this, *reader, userData, file->getFileName());
    reader->drop();
    return loaded;
}

// With no active camera the event counts as not handled.
bool CSceneManager::postEventFromUser(const SEvent& event) {
    return m_activeCamera ? m_activeCamera->onEvent(event) : false;
}

void CSceneManager::setShadowColor(video::SColor color) {
    for (video::SColor& shadow : m_shadowColors)
        shadow = color;
}

template <class TFinder>
ISceneNode* CSceneManager::findNode(ISceneNode* start, const TFinder& matches) {
    if (!start)
        start = m_root;
    // The start node is tested before its children, and a branch is searched to its end before the
    // next sibling. If several nodes match, the first in that order is returned.
    if (matches(*start))
        return start;
    for (ISceneNode* child : start->getChildren()) {
        if (ISceneNode* found = findNode(child, matches))
            return found;
    }
    return 0;
}

ISceneNode* CSceneManager::getSceneNodeFromId(s32 id, ISceneNode* start) {
    return findNode(start, [id](const ISceneNode& node) { return node.getID() == id; });
}

// Unlike the search by id, this and the finders below hand the search to the start node's own
// methods. A null start means the root.
ISceneNode* CSceneManager::getSceneNodeFromUID(const c8* uid, ISceneNode* start) {
    return (start ? start : m_root)->getSceneNodeFromUID(uid);
}

ISceneNode* CSceneManager::getSceneNodeFromName(const c8* name, ISceneNode* start) {
    return (start ? start : m_root)->getSceneNodeFromName(name);
}

ISceneNode* CSceneManager::getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start) {
    return (start ? start : m_root)->getSceneNodeFromType(type);
}

void CSceneManager::getSceneNodesFromType(E_SCENE_NODE_TYPE type, ISceneNode::NodeArray& out, ISceneNode* start) {
    (start ? start : m_root)->getSceneNodesFromType(type, out);
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(const c8* fileName) {
    if (!fileName)
        return boost::intrusive_ptr<IAnimatedMesh>();
    // The cache is asked under the name exactly as given, and a hit avoids opening the file at
    // all.
    boost::intrusive_ptr<IAnimatedMesh> mesh = m_meshCache->getMeshByFilename(fileName);
    if (mesh)
        return mesh;
    io::IReadFile* file = m_fileSystem ? m_fileSystem->createAndOpenFile(fileName) : 0;
    if (!file) {
        os::Printer::log("Could not load mesh, because file could not be opened.", fileName, ELL_ERROR);
        return mesh;
    }
    mesh = loadMesh(file, fileName);
    // The file was opened here, so it is closed here, whether or not a mesh came out of it.
    file->drop();
    return mesh;
}

// Here the cache key is the file's own name, and the caller keeps the file. A cache hit returns
// without touching the file's read position.
boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(io::IReadFile* file) {
    if (!file)
        return boost::intrusive_ptr<IAnimatedMesh>();
    const c8* name = file->getFileName();
    boost::intrusive_ptr<IAnimatedMesh> mesh = m_meshCache->getMeshByFilename(name);
    return mesh ? mesh : loadMesh(file, name);
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::loadMesh(io::IReadFile* file, const c8* name) {
    // The lowered copy serves only the extension test, so "Rock.DAE" is offered to loaders as
    // "rock.dae". The cache and the log use the name as it came. Only A to Z are changed; other
    // bytes stay as they are.
    core::stringc lowerName(name);
    for (u32 i = 0; i < lowerName.size(); ++i) {
        const c8 c = lowerName[i];
        if (c >= 'A' && c <= 'Z')
            lowerName[i] = (c8)(c - 'A' + 'a');
    }
    boost::intrusive_ptr<IAnimatedMesh> mesh;
    // Newest loader first, ending at the first mesh produced. A loader that accepts the extension
    // but returns no mesh does not end the search; an older loader for the same extension still
    // gets its turn.
    for (auto loader = m_meshLoaders.rbegin(); loader != m_meshLoaders.rend() && !mesh; ++loader) {
        if (!(*loader)->isALoadableFileExtension(lowerName.c_str()))
            continue;
        // An earlier loader may have read part of the file before giving up, so each attempt
        // starts at the beginning again.
        file->seek(0);
        mesh = (*loader)->createMesh(file);
    }
    if (mesh) {
        // Stored under the name that getMesh looks up, so the next request is answered from the
        // cache. A failure is not stored, and a later request tries the file again.
        m_meshCache->addMesh(name, mesh);
        os::Printer::log("Loaded mesh", name, ELL_INFORMATION);
    } else {
        os::Printer::log("Could not load mesh, file format seems to be unsupported", name, ELL_ERROR);
    }
    return mesh;
}

void CSceneManager::addExternalMeshLoader(IMeshLoader* loader) {
    if (!loader)
        return;
    loader->grab();
    m_meshLoaders.push_back(loader);
}

// The queue's own reference keeps the node valid until clearDeletionList runs. A node queued twice
// holds two references, so it is still valid when its second turn comes.
void CSceneManager::addToDeletionQueue(ISceneNode* node) {
    if (!node)
        return;
    node->grab();
    m_deletionQueue.push_back(node);
}

void CSceneManager::clearDeletionList() {
    for (ISceneNode* node : m_deletionQueue) {
        // The node leaves its parent first, while the queue's reference still keeps it alive; the
        // drop after it may be the last one.
        node->remove();
        node->drop();
    }
    m_deletionQueue.clear();
}

void CSceneManager::setActiveCamera(ICameraSceneNode* camera) {
    if (camera == m_activeCamera)
        return;
    // The new camera is grabbed before the old one is dropped, because dropping the old one may
    // destroy it along with whatever it held, possibly including the new camera. Null leaves the
    // manager without an active camera.
    if (camera)
        camera->grab();
    if (m_activeCamera)
        m_activeCamera->drop();
    m_activeCamera = camera;
}

// Returns the pass that was set before, so a caller can change it for a while and then put it
// back.
E_SCENE_NODE_RENDER_PASS CSceneManager::setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass) {
    const E_SCENE_NODE_RENDER_PASS previous = m_currentPass;
    m_currentPass = pass;
    return previous;
}

namespace {
// Either output pointer may be null when the caller does not want that value. The node is returned
// as it is, null included.
ISceneNode* readEntry(ISceneNode* node, void* data, s32 layer, void** renderData, s32* layerOut) {
    if (renderData)
        *renderData = data;
    if (layerOut)
        *layerOut = layer;
    return node;
}
} // namespace

// Meaningful while drawList is running, for instance from a node's render. After a list is done
// the entry is reset, and this gives a null node, null render data and layer 0.
ISceneNode* CSceneManager::getCurrentRenderedNode(void** renderData, s32* layer) const {
    return readEntry(m_currentEntry.node, m_currentEntry.renderData, m_currentEntry.layer, renderData, layer);
}

// Gives a null node while the last entry of a list is being drawn, so a node can tell that nothing
// follows it in its pass.
ISceneNode* CSceneManager::getNextRenderedNode(void** renderData, s32* layer) const {
    return readEntry(m_nextEntry.node, m_nextEntry.renderData, m_nextEntry.layer, renderData, layer);
}

u32 CSceneManager::getRegisteredCount(E_SCENE_NODE_RENDER_PASS pass) const {
    switch (pass) {
    case ESNRP_CAMERA:
        return (u32)m_cameraList.size();
    case ESNRP_LIGHT:
        return (u32)m_lightList.size();
    case ESNRP_SKY_BOX:
        return (u32)m_skyBoxList.size();
    case ESNRP_SOLID:
        return (u32)m_solidList.size();
    case ESNRP_RENDER_DATA_UNDRAWN:
        return (u32)m_undrawnRenderDataList.size();
    case ESNRP_RENDER_DATA_SORTED:
        return (u32)m_renderDataList.size();
    case ESNRP_SHADOW_RECEIVER:
        return (u32)m_shadowReceiverList.size();
    case ESNRP_TRANSPARENT:
        return (u32)m_transparentList.size();
    // ESNRP_AUTOMATIC ends here as 0, because it has no list of its own: such entries are counted
    // under the solid or the transparent pass they were sorted into.
    default:
        return 0;
    }
}

// Removes the nodes below the root but not the root itself. The active camera is not reset here,
// so the manager's reference keeps that camera alive even once it is out of the tree.
void CSceneManager::clear() {
    m_root->removeAll();
    m_shadowReceiverTargets.clear();
}

boost::intrusive_ptr<CSceneManager> CSceneManager::createNewSceneManager(bool cloneContent) {
    // The false makes the pointer take over the creation reference instead of adding another. The
    // new manager shares this one's mesh cache, file system, cursor control and GUI environment,
    // and draws with the current driver. The active camera is not carried over.
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(m_currentDriver, m_fileSystem, m_cursorControl, m_meshCache, m_guiEnvironment),
                                                false);
    if (!cloneContent)
        return manager;
    // The clones join the new root, which hands them the new manager.
    for (ISceneNode* child : m_root->getChildren()) {
        ISceneNode* copy = child->clone();
        // A node that cannot be cloned is left out, and its branch with it.
        if (!copy)
            continue;
        manager->m_root->addChild(copy);
        // The new root took its own reference in addChild, so the one that came with the clone is
        // given back.
        copy->drop();
    }
    return manager;
}

// Frame ---------------------------------------------------------------------

// Scene time only runs forward: a negative or non-finite step is refused
// and the tree keeps its time. The sum is handed on in whole milliseconds,
// held at the largest count past 2^32 ms.
void CSceneManager::update(f32 timeMs, bool timeOnly) {
    // TimerTime is a marker, not a step, so it has to be tested before the range check can judge
    // its value. It replaces the scene time with the timer's reading instead of adding to it.
    if (timeMs == TimerTime) {
        m_sceneTime = (f32)os::Timer::getTime();
    } else if (!(timeMs >= 0.0f) || !std::isfinite(timeMs)) {
        // The negated comparison brings NaN here along with negative steps, and isfinite catches
        // positive infinity, which would pass the comparison. Any of them added to the sum would
        // spoil the scene time.
        os::Printer::logf(ELL_WARNING, "Scene update by %g ms refused: time steps forward only", (f64)timeMs);
        return;
    } else {
        m_sceneTime += timeMs;
    }
    // The comparison comes before the cast because converting a float of 2^32 or more to u32 is
    // undefined. Below that the fraction is cut off: 1500.75 is handed on as 1500.
    const u32 time = m_sceneTime < MaxSceneTime ? (u32)m_sceneTime : 0xFFFFFFFFu;
    if (timeOnly)
        m_root->onUpdateTime(time);
    else
        m_root->onAnimate(time);
}

void CSceneManager::drawAll(ISceneNode* start) {
    drawInit(m_videoDriver);
    setupCamera();
    registerSceneNodes(start);
    // Has to come after the walk, which fills the receiver list, and before renderLists, which
    // empties that list and lets go of the nodes in it.
    drawShadowReceivers();
    renderLists(m_videoDriver);
    // drawList leaves the last pass it drew in m_currentPass, so it is set back to none for code
    // that runs between frames.
    m_currentPass = ESNRP_NONE;
    publishCounters();
}

// Draws with the driver that is already current, where the single-node overload goes back to
// m_videoDriver. An empty array still makes a full frame, in which the active camera is registered
// and drawn.
void CSceneManager::drawAll(const ISceneNode::NodeArray& starts) {
    drawInit(m_currentDriver);
    setupCamera();
    registerSceneNodes(starts);
    drawShadowReceivers();
    renderLists(m_currentDriver);
    m_currentPass = ESNRP_NONE;
    publishCounters();
}

void CSceneManager::publishCounters() {
    m_parameters->setAttribute(CallsParameter, (s32)s_calls);
    m_parameters->setAttribute(CulledParameter, (s32)s_culled);
    // Counting starts again at zero for the next frame to be published, whichever manager draws
    // it.
    s_calls = 0;
    s_culled = 0;
}

void CSceneManager::drawInit(video::IVideoDriver* driver) {
    m_currentDriver = driver;
    m_parameters->setAttribute(DrawnParameter, 0);
    if (!driver)
        return;
    // The attribute is optional, and its absence counts as false. The option is set again for each
    // frame, so a change to the parameter takes effect at the next one.
    const bool zWrite = m_parameters->existsAttribute(ZWriteOnTransparentParameter) &&
                        m_parameters->getBool(ZWriteOnTransparentParameter);
    driver->setOption(video::IVideoDriver::EO_ALLOW_ZWRITE_ON_TRANSPARENT, zWrite);
}

void CSceneManager::setupCamera() {
    // Without an active camera, light and transparent distances are measured from the origin.
    m_cameraPosition = core::vector3df(0, 0, 0);
    if (!m_activeCamera)
        return;
    // Called directly and not through registerSubtree, so an active camera that is invisible or
    // outside the tree is registered as well.
    m_activeCamera->onRegisterSceneNode();
    // Read after the camera has registered, so that any move it makes while doing so is already in
    // the distances of this frame.
    m_cameraPosition = m_activeCamera->getAbsolutePosition();
}

// Depth-first pre-order, never leaving start's subtree. Nodes run their own
// code while they register and may detach themselves or others, anywhere in
// the tree: the walk holds each node while it registers, visits children
// from a counted snapshot (skipping those that left), and never descends
// into a node that left its parent. The render lists hold what they will
// draw: every registration keeps its node until the lists are drawn, so a
// node removed after it registered is still there to draw.
void CSceneManager::registerSceneNodes(ISceneNode* start) {
    if (!start)
        start = m_root;
    start->grab();
    registerSubtree(start);
    start->drop();
}

void CSceneManager::registerSubtree(ISceneNode* node, bool cull) {
    // Turning a node away here turns away its whole branch: the children of a hidden or culled
    // node are not looked at, even if they would be in view themselves.
    if (!node->isVisible() || (cull && isCulled(node)))
        return;
    // Kept only for comparison and may be null, as for a root: null before and null after are
    // equal, so the walk still descends.
    const ISceneNode* parent = node->getParent();
    // A node can stop the walk from entering its children by returning false; it may still have
    // registered itself.
    const bool descend = node->onRegisterSceneNode();
    if (!descend || node->getParent() != parent || node->getChildren().empty())
        return;
    const CChildSnapshot children(node->getChildren());
    for (s32 i = 0; i < children.size(); ++i)
        if (children[i]->getParent() == node)
            registerSubtree(children[i], cull);
}

// One reference per accepted registration. A node that registers for two passes is kept twice and
// later dropped twice.
void CSceneManager::keepUntilDrawn(ISceneNode* node) {
    node->grab();
    m_keptUntilDrawn.push_back(node);
}

void CSceneManager::releaseKeptNodes() {
    // A node's last drop may run code that keeps another one.
    while (!m_keptUntilDrawn.empty()) {
        ISceneNode* node = m_keptUntilDrawn.back();
        // Taken off the list before the drop, so that a node added by the dropped node's own code
        // is not the one popped by mistake.
        m_keptUntilDrawn.pop_back();
        node->drop();
    }
}

// The starts are walked one by one without comparing them. A node below two of them registers in
// both walks, and only a camera's second registration is refused.
void CSceneManager::registerSceneNodes(const ISceneNode::NodeArray& starts) {
    for (ISceneNode* start : starts)
        registerSceneNodes(start);
}

bool CSceneManager::registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                             void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                             const core::vector3df* position, s32 layer) {
    // The pass chooses the list and with it which arguments count: the layer and the material
    // matter to solid and transparent entries, and the position to transparent ones alone. True
    // means that the node will be kept until the lists have been drawn.
    switch (pass) {
    case ESNRP_CAMERA:
        for (const SUnsortedNodeEntry& entry : m_cameraList) {
            if (entry.node == node)
                return refuse();
        }
        m_cameraList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_LIGHT: {
        // Needs the camera position that setupCamera stores, so lights must register after it has
        // run.
        const f32 distance = squaredDistance(m_cameraPosition, node->getAbsolutePosition());
        const core::aabbox3df& box = node->getBoundingBox();
        const f32 diagonal = (box.MaxEdge - box.MinEdge).getLengthSQ();
        // A large light counts as nearer than its centre suggests. At distance 10 with a 2x2x2 box
        // the key is 100 - 0.5 * 12 = 94; at distance 12 with a 10x10x10 box it is 144 - 0.5 * 300
        // = -6, so the larger light comes first. The lowest keys survive the cut to the driver's
        // light limit.
        m_lightList.push_back(SDistanceNodeEntry{node, renderData, (f64)distance - 0.5 * (f64)diagonal});
        break;
    }
    case ESNRP_SKY_BOX:
        m_skyBoxList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_AUTOMATIC:
        // A node without a material cannot be tested for blending and goes to the solid list.
        // While m_compiling is set, blended materials go there too.
        if (material && isBlended(*material) && !m_compiling)
            addTransparentEntry(node, material, renderData, position, layer);
        else
            addSolidEntry(node, material, renderData, layer);
        break;
    case ESNRP_SOLID:
        addSolidEntry(node, material, renderData, layer);
        break;
    case ESNRP_RENDER_DATA_UNDRAWN:
        m_undrawnRenderDataList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_RENDER_DATA_SORTED:
        m_renderDataList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_SHADOW_RECEIVER:
        m_shadowReceiverList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_TRANSPARENT:
        if (m_compiling)
            addSolidEntry(node, material, renderData, layer);
        else
            addTransparentEntry(node, material, renderData, position, layer);
        break;
    default:
        // A pass without a list is refused, and the node is not kept.
        return refuse();
    }
    // The lists hold plain node pointers, so this reference is what keeps the new entry valid
    // until renderLists has finished.
    keepUntilDrawn(node);
    ++s_calls;
    return true;
}

bool CSceneManager::isBlended(const video::CMaterial& material) const {
    // Only the first pass of the material's current technique is asked; later passes do not
    // influence the choice of list.
    const video::detail::renderpass::SRenderState& state =
        material.getMaterialRenderer()->getPass(material.getTechnique(), 0).state;
    return state.getFlag(video::detail::renderpass::SRenderState::BlendEnable);
}

void CSceneManager::addSolidEntry(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, s32 layer) {
    // NodeLayer is the marker for "no layer given" and is replaced by the node's own layer here,
    // so the sort compares real layers.
    m_solidList.push_back(SDefaultNodeEntry{node, renderData, material,
                                            layer == NodeLayer ? node->getRenderingLayer() : layer});
}

void CSceneManager::addTransparentEntry(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                        void* renderData, const core::vector3df* position, s32 layer) {
    // A caller can give a sorting position of its own, for example for one part of a large node;
    // otherwise the node's absolute position is used.
    const core::vector3df at = position ? *position : node->getAbsolutePosition();
    // The camera offset is added to a squared distance and so works in squared units: a node at
    // distance 5 with offset 11 gets 25 + 11 = 36 and sorts as if it stood at distance 6. A
    // positive offset makes it draw earlier, a negative one later.
    const f32 distance = squaredDistance(m_cameraPosition, at) + node->getCameraOffset();
    m_transparentList.push_back(STransparentNodeEntry{
        node, renderData, material, layer == NodeLayer ? node->getRenderingLayer() : layer, distance});
}

// The reference order for the solid list: higher layers first, then entries without a material,
// then materials by hash, so that equal hashes stand together. heapSortSolid packs the same rules
// into its integer keys, so a change here has to be made there as well.
bool CSceneManager::solidBefore(const SDefaultNodeEntry& a, const SDefaultNodeEntry& b) {
    if (a.layer != b.layer)
        return a.layer > b.layer;
    if (!a.material || !b.material) {
        if (a.material || b.material)
            return !a.material;
        // The address has no meaning for drawing; it only gives entries without a material a
        // definite order and puts repeated entries of one node side by side.
        return a.node < b.node;
    }
    const u32 hashA = a.material->getHashCode();
    const u32 hashB = b.material->getHashCode();
    if (hashA != hashB)
        return hashA < hashB;
    return a.node->getRenderVertexCount(a.renderData) < b.node->getRenderVertexCount(b.renderData);
}

bool CSceneManager::transparentBefore(const STransparentNodeEntry& a, const STransparentNodeEntry& b) {
    if (a.layer != b.layer)
        return a.layer > b.layer;
    // Farther entries come first, because blending has to lay nearer surfaces over what is already
    // drawn behind them. The material rules below apply only at exactly equal distances.
    if (a.distance != b.distance)
        return a.distance > b.distance;
    if (!a.material || !b.material) {
        if (a.material || b.material)
            return !a.material;
        return a.node < b.node;
    }
    const video::CMaterial& ma = *a.material;
    const video::CMaterial& mb = *b.material;
    // Materials that draw alike: the smaller draw first.
    if (!(ma < mb) && !(mb < ma)) {
        // Neither material ordering before the other is not yet taken as equality: the parameters
        // of the technique in use are compared too, and only then does the vertex count decide.
        const u8 ta = ma.getTechnique();
        if (ma.areParametersEqual(ta, passCountOf(ma, ta), mb, mb.getTechnique()))
            return a.node->getRenderVertexCount(a.renderData) < b.node->getRenderVertexCount(b.renderData);
    }
    return ma < mb;
}

// Draws a list in its present order, so any sorting is done beforehand. While a node renders, its
// entry and the one after it can be read through getCurrentRenderedNode and getNextRenderedNode.
// With entries A, B and C, the pairs seen are A and B, B and C, then C and null.
template <class TEntry>
void CSceneManager::drawList(std::vector<TEntry>& list, E_SCENE_NODE_RENDER_PASS pass, bool empty, bool cull) {
    m_currentPass = pass;
    const SRenderedEntry terminator{0, 0, 0};
    m_currentEntry = m_nextEntry;
    m_nextEntry = list.empty() ? terminator : SRenderedEntry{list[0].node, list[0].renderData, list[0].getLayer()};
    for (size_t i = 0; i < list.size(); ++i) {
        const TEntry& entry = list[i];
        m_currentEntry = SRenderedEntry{entry.node, entry.renderData, entry.getLayer()};
        m_nextEntry = i + 1 < list.size()
                          ? SRenderedEntry{list[i + 1].node, list[i + 1].renderData, list[i + 1].getLayer()}
                          : terminator;
        // This test uses the camera active at drawing time, which can differ from the one the walk
        // culled against, as it does for shadow receivers. A skipped entry still shows up as
        // current and next.
        if (!cull || !isCulled(entry.node))
            entry.node->render(entry.renderData);
    }
    // Clears both entries, so that nodes from a finished list are not reported once the list has
    // been emptied.
    m_currentEntry = terminator;
    m_nextEntry = terminator;
    if (empty)
        list.clear();
}

// Lets a caller draw its own list in the solid order under a pass of its choosing. The list is
// reordered in place.
void CSceneManager::drawInSolidOrder(std::vector<SDefaultNodeEntry>& list, E_SCENE_NODE_RENDER_PASS pass) {
    heapSortSolid(list);
    drawList(list, pass);
}

void CSceneManager::drawCameraPass() { drawList(m_cameraList, ESNRP_CAMERA); }

void CSceneManager::renderLists(video::IVideoDriver* driver) {
    drawList(m_cameraList, ESNRP_CAMERA);

    if (driver) {
        // The driver's dynamic lights are cleared before the light list is drawn, so lights left
        // from the last frame do not add to this one's.
        driver->deleteAllDynamicLights();
        // A driver without an ambient light parameter reports INVALID_ID, and the ambient colour
        // is then not set.
        if (driver->getSceneAmbientLightId() != video::IVideoDriver::INVALID_ID)
            driver->getGlobalMaterialParameterManager()->setParameter(driver->getSceneAmbientLightId(), 0,
                                                                       m_ambientLight);
    }
    // Lowest key first, so the cut below removes the lights that are farthest for their size.
    heapSort(m_lightList, [](const SDistanceNodeEntry& a, const SDistanceNodeEntry& b) { return a.key < b.key; });
    // Without a driver the limit is 0, and no light is drawn.
    const size_t maxLights = driver ? driver->getMaxLightCount() : 0;
    // The list is only ever shortened: with 12 lights and a limit of 8 the last 4 are dropped,
    // while 5 lights stay 5.
    if (m_lightList.size() > maxLights)
        m_lightList.resize(maxLights);
    drawList(m_lightList, ESNRP_LIGHT);

    drawList(m_skyBoxList, ESNRP_SKY_BOX);

    // In solidBefore's order, compared through keys made once per entry.
    heapSortSolid(m_solidList);
    drawList(m_solidList, ESNRP_SOLID);

    // Entries with the same render data end up next to each other. The pointers are compared as
    // integers because < on pointers to unrelated objects has no specified result.
    heapSort(m_renderDataList, [](const SUnsortedNodeEntry& a, const SUnsortedNodeEntry& b) {
        return (uintptr_t)a.renderData < (uintptr_t)b.renderData;
    });
    drawList(m_renderDataList, ESNRP_RENDER_DATA_SORTED);

    // Transparent entries are drawn after the solid ones, so that they blend over finished
    // geometry.
    heapSort(m_transparentList,
             [](const STransparentNodeEntry& a, const STransparentNodeEntry& b) { return transparentBefore(a, b); });
    drawList(m_transparentList, ESNRP_TRANSPARENT);

    m_undrawnRenderDataList.clear();
    m_shadowReceiverList.clear();
    // Queued deletions wait until the lists have been drawn, so a node queued during the frame
    // still appears in it. If such a node had also registered, it lives until releaseKeptNodes
    // gives back its last reference.
    clearDeletionList();
    releaseKeptNodes();
}

// Culling -------------------------------------------------------------------

bool CSceneManager::isCulled(const ISceneNode* node) const {
    // Without an active camera there is no frustum to test against, so everything counts as
    // visible.
    if (!m_cullingEnabled || !m_activeCamera)
        return false;
    const s32 type = node->getAutomaticCulling();
    // Other culling types leave before the transformed box is computed, which would be wasted work
    // for them.
    if (type != ECT_BOX && type != ECT_FRUSTUM_BOX && type != ECT_FRUSTUM_BOX_3)
        return false;
    return isCulled(node->getTransformedBoundingBox(), type);
}

// Tests a box directly and does not look at m_cullingEnabled; that switch belongs to the node
// overload above.
bool CSceneManager::isCulled(const core::aabbox3df& box, s32 cullingType) const {
    if (!m_activeCamera)
        return false;
    if (cullingType != ECT_BOX && cullingType != ECT_FRUSTUM_BOX && cullingType != ECT_FRUSTUM_BOX_3)
        return false;
    const SViewFrustum& frustum = *m_activeCamera->getViewFrustum();
    // Comparing with the box around the frustum is cheap and settles most distant boxes. For
    // ECT_BOX it is the whole test; the two frustum types go on to the planes, since a box can
    // overlap the frustum's box and still lie outside the frustum.
    if (outsideBox(box, frustum.BoundingBox))
        return true;
    if (cullingType == ECT_FRUSTUM_BOX) {
        // One plane with the whole box outside is enough. A box near a corner can be outside the
        // frustum without being wholly outside any single plane; it is then kept, which costs a
        // draw but loses nothing visible.
        for (s32 i = 0; i < SViewFrustum::EP_COUNT; ++i) {
            if (outsidePlane(box, frustum.Planes[i]))
                return true;
        }
    } else if (cullingType == ECT_FRUSTUM_BOX_3) {
        // Three planes instead of the full set: a box beyond the top, bottom or near plane is
        // culled only if the box test above already caught it.
        static const SViewFrustum::E_PLANE Reduced[] = {SViewFrustum::EP_LEFT, SViewFrustum::EP_RIGHT,
                                                        SViewFrustum::EP_FAR};
        for (SViewFrustum::E_PLANE plane : Reduced) {
            if (outsidePlane(box, frustum.Planes[plane]))
                return true;
        }
    }
    return false;
}

// Light, mesh and animated mesh nodes; shadow-receiver targets -------------
//
// Every target draws the same receivers: a step keeps the list (only its
// terminator goes), and renderLists empties it with the other lists at the
// end of the frame. A target's camera is mirrored left to right in each
// step, in place, from whatever projection it holds at that moment.

template <class TNode>
TNode* CSceneManager::attach(TNode* node, ISceneNode* parent) {
    (parent ? parent : m_root)->addChild(node);
    // The parent now owns the node, so the creation reference is given back. The returned pointer
    // carries no reference of its own: a caller that wants the node to outlive its place in the
    // tree must grab it.
    node->drop();
    return node;
}

CLightSceneNode* CSceneManager::addLightSceneNode(ISceneNode* parent, const core::vector3df& position,
                                                  const video::SColorf& color, f32 radius, s32 id) {
    return attach(new CLightSceneNode(id, position, color, radius), parent);
}

CMeshSceneNode* CSceneManager::addMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* parent, s32 id,
                                                const core::vector3df& position, const core::quaternion& rotation,
                                                const core::vector3df& scale) {
    return attach(new CMeshSceneNode(mesh, id, position, rotation, scale), parent);
}

CAnimatedMeshSceneNode* CSceneManager::addAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh,
                                                                ISceneNode* parent, s32 id,
                                                                const core::vector3df& position,
                                                                const core::quaternion& rotation,
                                                                const core::vector3df& scale) {
    return attach(new CAnimatedMeshSceneNode(mesh, id, position, rotation, scale), parent);
}

CTerrainSceneNode* CSceneManager::addTerrainSceneNode(const c8* heightMapFileName, ISceneNode* parent, s32 id,
                                                      E_TERRAIN_PATCH_SIZE patchSize, s32 maxLOD, s32 smoothing) {
    // One bit per vertex attribute, at the position of the attribute's enum value.
    const u32 mask = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_NORMAL) |
                     (1u << video::EVA_COLOR0);
    io::IReadFile* file = m_fileSystem && heightMapFileName ? m_fileSystem->createAndOpenFile(heightMapFileName) : 0;
    if (!file) {
        os::Printer::log("could not open heightmap", heightMapFileName ? heightMapFileName : "", ELL_WARNING);
        return 0;
    }
    // The node joins the tree before its height map is loaded, so a failed load has to take it out
    // again.
    CTerrainSceneNode* node = attach(new CTerrainSceneNode(m_fileSystem, id, mask, maxLOD, patchSize,
                                                           core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                                           core::vector3df(1, 1, 1)),
                                     parent);
    const bool loaded = node->loadHeightMap(file, video::SColor(255, 255, 255, 255), smoothing);
    // The file is no longer needed once loading has been tried, so it is dropped before the result
    // is looked at.
    file->drop();
    if (loaded)
        return node;
    // attach left the parent with the reference, so removing the node from it lets the node go,
    // and the caller gets null instead of a terrain without heights.
    node->remove();
    return 0;
}

CBillboardSceneNode* CSceneManager::addBillboardSceneNode(ISceneNode* parent, const core::dimension2df& size,
                                                          const core::vector3df& position, s32 id, video::SColor top,
                                                          video::SColor bottom) {
    return attach(new CBillboardSceneNode(m_videoDriver, id, position, size, top, bottom), parent);
}

CTextSceneNode* CSceneManager::addTextSceneNode(gui::IGUIFont* font, const wchar_t* text, video::SColor color,
                                                ISceneNode* parent, const core::vector3df& position, s32 id) {
    return attach(new CTextSceneNode(id, font, m_collisionManager, position, text, color), parent);
}

CBillboardTextSceneNode* CSceneManager::addBillboardTextSceneNode(gui::IGUIFont* font, const wchar_t* text,
                                                                  ISceneNode* parent, const core::dimension2df& size,
                                                                  const core::vector3df& position, s32 id,
                                                                  video::SColor top, video::SColor bottom) {
    // Without a driver the text node is built with a null renderer manager.
    video::CMaterialRendererManager* renderers = m_videoDriver ? m_videoDriver->getMaterialRendererManager() : 0;
    return attach(new CBillboardTextSceneNode(renderers, id, font, text, position, size, top, bottom), parent);
}

CSkyBoxSceneNode* CSceneManager::addSkyBoxSceneNode(const boost::intrusive_ptr<video::ITexture>& top,
                                                    const boost::intrusive_ptr<video::ITexture>& bottom,
                                                    const boost::intrusive_ptr<video::ITexture>& left,
                                                    const boost::intrusive_ptr<video::ITexture>& right,
                                                    const boost::intrusive_ptr<video::ITexture>& front,
                                                    const boost::intrusive_ptr<video::ITexture>& back,
                                                    ISceneNode* parent, s32 id) {
    return attach(new CSkyBoxSceneNode(m_videoDriver, top, bottom, left, right, front, back, id), parent);
}

// Null targets and ones already listed are ignored, so a target is drawn once per frame however
// often it is added. Targets are drawn in the order in which they were added.
void CSceneManager::addShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target) {
    if (!target ||
        std::find(m_shadowReceiverTargets.begin(), m_shadowReceiverTargets.end(), target) !=
            m_shadowReceiverTargets.end())
        return;
    m_shadowReceiverTargets.push_back(target);
}

// Removing a target that is not listed does nothing.
void CSceneManager::removeShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target) {
    auto found = std::find(m_shadowReceiverTargets.begin(), m_shadowReceiverTargets.end(), target);
    if (found != m_shadowReceiverTargets.end())
        m_shadowReceiverTargets.erase(found);
}

// For callers that know only the texture. If several targets share it, the first one added is
// removed and the others stay.
void CSceneManager::removeShadowReceiverTarget(const boost::intrusive_ptr<video::ITexture>& texture) {
    auto found = std::find_if(
        m_shadowReceiverTargets.begin(), m_shadowReceiverTargets.end(),
        [&texture](const boost::intrusive_ptr<IShadowReceiverTarget>& target) { return target->getTexture() == texture; });
    if (found != m_shadowReceiverTargets.end())
        m_shadowReceiverTargets.erase(found);
}

namespace {
// Negates the terms that make the x clip coordinate.
core::matrix4 mirroredLeftToRight(const core::matrix4& projection) {
    core::matrix4 mirrored(projection);
    f32* m = mirrored.pointer();
    // Elements 0, 4, 8 and 12 are the factors of x, y, z and the constant in the clip x sum, so
    // negating all four negates the sum: a point at clip x 0.3 lands at -0.3. Leaving one out
    // would skew the picture. Mirroring twice gives the first matrix back.
    m[0] = -m[0];
    m[4] = -m[4];
    m[8] = -m[8];
    m[12] = -m[12];
    return mirrored;
}
} // namespace

void CSceneManager::drawShadowReceivers() {
    video::IVideoDriver* driver = m_currentDriver;
    // With no target, no receiver or no driver there is nothing to draw, and the camera and clear
    // colour are left alone.
    if (m_shadowReceiverTargets.empty() || m_shadowReceiverList.empty() || !driver)
        return;
    // setActiveCamera gives up the manager's reference to the main camera, which may be the last
    // one. This counted pointer keeps the camera alive until it is made active again below.
    const boost::intrusive_ptr<ICameraSceneNode> keptCamera(m_activeCamera);
    const video::SColor keptClearColor = driver->getClearColor();
    for (size_t t = 0; t < m_shadowReceiverTargets.size(); ++t) {
        // Held for its steps: a step may remove it.
        const boost::intrusive_ptr<IShadowReceiverTarget> target = m_shadowReceiverTargets[t];
        CCameraSceneNode* camera = target->getCamera();
        if (!camera)
            continue;
        driver->setClearColor(target->getClearColor());
        // The target's camera has to be the active one during the steps, because the cull test in
        // drawList asks the active camera.
        setActiveCamera(camera);
        target->begin(driver);
        const s32 steps = target->getStepCount();
        for (s32 step = 0; step < steps; ++step) {
            // The step is chosen first because it may move the camera; the position and matrices
            // are then brought up to date, and the mirroring comes last, so that
            // recalculateMatrices cannot undo it.
            target->setStep(step);
            camera->updateAbsolutePosition(false);
            camera->recalculateMatrices();
            camera->setProjectionMatrix(mirroredLeftToRight(camera->getProjectionMatrix()), false);
            // The target's camera is not in a render list here, so it is rendered by hand, ahead
            // of the receivers.
            camera->render(0);
            target->beginStep(driver);
            // Clears after beginStep, so that whatever target the step selects is the one cleared,
            // using the colour set above.
            driver->clearBuffers(3);
            // The false keeps the list for the next step or target; the true tests each receiver
            // against this target's camera, since the walk chose them for the main one.
            drawList(m_shadowReceiverList, ESNRP_SHADOW_RECEIVER, false, true);
            target->endStep(driver);
        }
    }
    // The clear colour and the camera must be back before renderLists draws the main view.
    driver->setClearColor(keptClearColor);
    setActiveCamera(keptCamera.get());
}

} // namespace scene
} // namespace quarn
