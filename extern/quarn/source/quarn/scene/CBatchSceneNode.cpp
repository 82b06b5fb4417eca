// The batch scene node. Registration culls segment by segment and builds,
// per batch, the list of visible segments; drawing copies the listed
// segments' index ranges into one index array and draws the batch's mesh
// buffer once with it.
//
// Solid batches: with the visible-index cache on, each keeps its gathered
// indices in storage of its own (its full index count, which no visible
// subset exceeds) and refills it only when the batch is dirty. A batch gets
// dirty when a segment joins its list that was not listed at the batch's
// last update (its tick stamp differs) or when its visible count differs
// from the count at its last draw; an unchanged set draws without copying.
//
// Transparent segments are registered one by one (sorted by distance with
// everything else); drawing appends each to its batch's list and draws the
// list only when the next entry of the render list is not this node, so a
// run of this node's entries of one batch becomes one draw.
//
// Culling values 0 and 4 list every enabled segment; with the cache off
// they list them too, so that drawing the batch draws all of it.
#include "quarn/scene/CBatchSceneNode.h"

#include "quarn/core/SScopedProcessArray.h"
#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/SViewFrustum.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <algorithm>
#include <cstring>

namespace quarn {
namespace scene {

namespace {

// Runs parallel to SegmentCullingNames: the position of a name is the position of its value. The
// two differ from the fourth on, "frustum_sphere" at position 3 standing for 4 and "frustum_box_3"
// at position 4 for 8, so a position must never be used as a value.
const s32 CullingValues[] = {0, 1, 2, 4, 8};
const u32 AllBatches = 0xFFFFFFFFu;
const u8 ClientMemory = video::IBuffer::USAGE_CLIENT_MEMORY;

// Makes an index buffer on top of the caller's array; the count is in 16-bit indices and the size
// handed on in bytes. The array has to outlive the buffer. The cached path depends on the indices
// staying in that array after the buffer object is gone.
boost::intrusive_ptr<video::IBuffer> indexBufferOver(video::IVideoDriver& driver, u16* storage, u32 count) {
    return driver.createBuffer(video::EBT_INDEX, static_cast<video::E_BUFFER_USAGE>(ClientMemory), count * 2,
                               storage, false);
}

} // namespace

const c8* const CBatchSceneNode::SegmentCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere",
                                                          "frustum_box_3", 0};
static_assert(sizeof(CullingValues) / sizeof(CullingValues[0]) == 5, "one value per culling name");

// Starts with an empty mesh of its own, and is the one constructor here that also sets the node's
// automatic culling; the others leave the base class's setting alone.
CBatchSceneNode::CBatchSceneNode(s32 id)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_mesh(new CBatchMesh()) {
    initDefaults();
    setAutomaticCulling(ECT_FRUSTUM_BOX);
}

CBatchSceneNode::CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_mesh(mesh) {
    initDefaults();
    m_registerSolidBatchesOnce = registerSolidBatchesOnce;
}

CBatchSceneNode::CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* sceneManager)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_mesh(mesh) {
    initDefaults();
    setSceneManager(sceneManager);
}

CBatchSceneNode::CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_mesh(mesh) {
    initDefaults();
}

CBatchSceneNode::~CBatchSceneNode() {
    for (ISceneNode* node : m_uncompiledNodes)
        node->drop();
}

void CBatchSceneNode::addUncompiledNode(ISceneNode* node) {
    // Refusing a node that is already listed keeps one grab per entry, which the destructor
    // matches with one drop per entry.
    if (!node || std::find(m_uncompiledNodes.begin(), m_uncompiledNodes.end(), node) != m_uncompiledNodes.end())
        return;
    node->grab();
    m_uncompiledNodes.push_back(node);
}

void CBatchSceneNode::initDefaults() {
    m_segmentCulling = ECT_FRUSTUM_BOX;
    m_maxSolidIndices = 0;
    m_maxTransparentIndices = 0;
    // -1 means that the solid batches have not been counted. postCompile() then counts them
    // itself, while setup() fills in the number it gets from sorting.
    m_solidBatchCount = -1;
    m_registerSolidBatchesOnce = true;
    m_cacheOn = true;
    m_currentTransparentBatch = -1;
}

// Attributes -----------------------------------------------------------------

void CBatchSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (!out)
        return;
    IMeshSceneNode::serializeAttributes(out, options);
    s32 position = -1;
    for (s32 k = 0; k < 5; ++k)
        if (CullingValues[k] == m_segmentCulling)
            position = k;
    // A culling value with no name is written as an empty choice, so the position of -1 never
    // reaches the name array.
    if (position >= 0)
        out->addEnum("SegmentAutomaticCulling", SegmentCullingNames[position], SegmentCullingNames, false);
    else
        out->addEnum("SegmentAutomaticCulling", "", SegmentCullingNames, false);
    out->addBool("RegisterSolidBatchesOnce", m_registerSolidBatchesOnce, false);
    out->addBool("HasVisibleIndexCache", m_cacheOn, false);
    out->addInt("Max index count (solid)", static_cast<s32>(m_maxSolidIndices), false);
    out->addInt("Max index count (transparent)", static_cast<s32>(m_maxTransparentIndices), false);
    out->addInt("Solid batch count", m_solidBatchCount, false);
}

void CBatchSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in)
        return;
    IMeshSceneNode::deserializeAttributes(in, options);
    const s32 position = in->existsAttribute("SegmentAutomaticCulling")
                             ? in->getEnum("SegmentAutomaticCulling", SegmentCullingNames)
                             : -1;
    // The attribute holds a position among the names, which is turned into its value here, so 3
    // becomes 4. Anything outside 0 to 4 is kept as -1 and never used as a subscript.
    m_segmentCulling = position >= 0 && position < 5 ? CullingValues[position] : -1;
    m_registerSolidBatchesOnce = in->getBool("RegisterSolidBatchesOnce");
    const bool cache = in->getBool("HasVisibleIndexCache");
    if (cache != m_cacheOn)
        setVisibleIndexCache(cache);
}

// Setup ----------------------------------------------------------------------

void CBatchSceneNode::setup(bool deferPostCompile, video::IVideoDriver* driver) {
    // Sorting has to come first, as it settles the batch order that everything after it depends
    // on: solid batches in front, transparent ones from the returned count on.
    const u32 solid = m_mesh->sort(driver);
    m_solidBatchCount = static_cast<s32>(solid);
    m_currentTransparentBatch = static_cast<s32>(solid);
    m_mesh->updateBoundingBox();
    m_mesh->initStaticSegmentBoundingBoxes();
    m_mesh->init();
    // When the last step is deferred, the records do not match the mesh's batches yet.
    // Registration then lists nothing and render() returns early until postCompile() has run.
    if (!deferPostCompile)
        postCompile();
}

bool CBatchSceneNode::isTransparentBatch(u32 batch) const {
    const boost::intrusive_ptr<video::CMaterial>& material = m_mesh->getBatches()[batch].material;
    if (!material || !material->getMaterialRenderer())
        return false;
    // Only the first pass of the material's current technique decides. A batch without a material
    // or renderer counts as solid.
    return material->getMaterialRenderer()
        ->getPass(material->getTechnique(), 0)
        .state.getFlag(video::detail::renderpass::SRenderState::BlendEnable);
}

void CBatchSceneNode::postCompile() {
    const CBatchMesh::BatchArray& batches = m_mesh->getBatches();
    if (m_solidBatchCount == -1) {
        u32 n = static_cast<u32>(batches.size());
        u32 i = 0;
        // The upper end shrinks towards the first transparent batch, so the result is that batch's
        // index. With 5 batches and the first transparent one at 3, i stops at 3 while n goes 5,
        // 4, 3. This equals the number of solid batches only when they all come first.
        while (i < n) {
            if (isTransparentBatch(i))
                --n;
            else
                ++i;
        }
        m_solidBatchCount = static_cast<s32>(n);
        m_currentTransparentBatch = m_solidBatchCount;
    }
    m_records.assign(batches.size(), SBatchRecord());
    // All batches share one array of segment pointers, cut into slices as long as each batch's
    // segment count. Batches of 3, 5 and 2 segments get slices starting at 0, 3 and 8, so a batch
    // can list all its segments without reaching into the next slice.
    m_lists.assign(m_mesh->getSegmentCount(), 0);
    m_maxSolidIndices = 0;
    m_maxTransparentIndices = 0;
    u32 listStart = 0;
    for (u32 i = 0; i < batches.size(); ++i) {
        SBatchRecord& record = m_records[i];
        record = SBatchRecord{0, 0, 0, 1, listStart};
        listStart += batches[i].getSegmentCount();
        const u32 indexCount = batches[i].meshBuffer ? batches[i].meshBuffer->getPrimitiveStream().getIndexCount() : 0;
        // The two maxima size the temporary index arrays used for drawing. They are taken over
        // whole batches, so one size fits any batch of its kind with any set of visible segments.
        u32& maximum = s32(i) < m_solidBatchCount ? m_maxSolidIndices : m_maxTransparentIndices;
        maximum = std::max(maximum, indexCount);
    }
    // Has to come last, since rebuilding the cache needs the solid count and the new records.
    invalidateVisibleIndexCache(AllBatches);
}

// The visible-index cache ------------------------------------------------------

void CBatchSceneNode::setVisibleIndexCache(bool enabled) {
    if (enabled == m_cacheOn)
        return;
    m_cacheOn = enabled;
    if (enabled) {
        if (m_mesh->getMeshBufferCount())
            rebuildCache();
    } else {
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<SCacheEntry>().swap(m_cacheEntries);
        std::vector<u16>().swap(m_cacheIndices);
    }
}

// Marking one batch only makes its next draw gather the indices again into the same storage.
// Passing AllBatches lays the storage out anew. With the cache off nothing is needed, as every
// solid draw gathers its indices afresh.
void CBatchSceneNode::invalidateVisibleIndexCache(u32 batch) {
    if (!m_cacheOn)
        return;
    if (batch == AllBatches)
        rebuildCache();
    else if (batch < m_records.size())
        m_records[batch].dirty |= 1;
}

void CBatchSceneNode::rebuildCache() {
    // The records may still be missing when the cache is switched on before postCompile(); that
    // call builds the cache later.
    if (m_solidBatchCount <= 0 || m_records.size() < u32(m_solidBatchCount))
        return;
    const u32 n = static_cast<u32>(m_solidBatchCount);
    const CBatchMesh::BatchArray& batches = m_mesh->getBatches();
    u32 total = 0;
    m_cacheEntries.assign(n, SCacheEntry());
    for (u32 k = 0; k < n; ++k) {
        const u32 count = batches[k].meshBuffer ? batches[k].meshBuffer->getPrimitiveStream().getIndexCount() : 0;
        // Each entry starts with no cached indices, then holds its capacity and its start in the
        // shared array. Index counts of 300, 120 and 60 give starts of 0, 300 and 420 and a total
        // of 480.
        m_cacheEntries[k] = SCacheEntry{0, count, total};
        total += count;
        // The storage is about to be filled with zeros, so every batch must be gathered before it
        // can be drawn from it.
        m_records[k].dirty |= 1;
    }
    m_cacheIndices.assign(total ? total : 1, 0);
}

// Registration ---------------------------------------------------------------

u32 CBatchSceneNode::clearVisibleSegments() {
    // Only the counts go back to zero. The ticks, the dirty marks and the counts at the last draw
    // stay, because the next registration compares against them to tell whether a batch has
    // changed.
    for (SBatchRecord& record : m_records)
        record.visibleCount = 0;
    return static_cast<u32>(m_records.size());
}

bool CBatchSceneNode::segmentPassesCulling(const CBatchMesh::SSegment& segment, s32 culling,
                                           const SViewFrustum* frustum) const {
    if (culling == ECT_NONE || culling == 4)
        return true;
    // Without a frustum or a box there is nothing to test against, and the three box-based kinds
    // of culling then keep the segment instead of hiding it.
    if (!frustum || !segment.boundingBox)
        return culling == ECT_BOX || culling == ECT_FRUSTUM_BOX || culling == ECT_FRUSTUM_BOX_3;
    const core::aabbox3df& box = *segment.boundingBox;
    if (culling == ECT_BOX) {
        const core::aabbox3df& f = frustum->BoundingBox;
        // Two boxes overlap when they do so on all three axes; boxes that merely touch count as
        // overlapping.
        return f.MinEdge.X <= box.MaxEdge.X && f.MinEdge.Y <= box.MaxEdge.Y && f.MinEdge.Z <= box.MaxEdge.Z &&
               f.MaxEdge.X >= box.MinEdge.X && f.MaxEdge.Y >= box.MinEdge.Y && f.MaxEdge.Z >= box.MinEdge.Z;
    }
    static const u32 AllPlanes[] = {0, 1, 2, 3, 4, 5};
    static const u32 ThreePlanes[] = {SViewFrustum::EP_LEFT, SViewFrustum::EP_RIGHT, SViewFrustum::EP_FAR};
    // The second kind tests the left, right and far planes only, so it is cheaper but also keeps
    // segments that lie above, below or in front of the view.
    const u32* planes = culling == ECT_FRUSTUM_BOX ? AllPlanes : ThreePlanes;
    const u32 count = culling == ECT_FRUSTUM_BOX ? 6 : 3;
    if (culling != ECT_FRUSTUM_BOX && culling != ECT_FRUSTUM_BOX_3)
        return false;
    for (u32 p = 0; p < count; ++p) {
        const core::plane3df& plane = frustum->Planes[planes[p]];
        // Picks the corner lying furthest to the inner side of the plane; if even that one is
        // outside, the whole box is. For the normal (1, 0, 0) and D = -10, a box from X 12 to 15
        // gives 12 - 10 = 2 and is culled, while one from 8 to 15 gives -2 and stays.
        const core::vector3df corner(plane.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X,
                                     plane.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y,
                                     plane.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z);
        if (plane.Normal.dotProduct(corner) + plane.D > 0)
            return false;
    }
    return true;
}

void CBatchSceneNode::addVisibleSegment(CBatchMesh::SSegment& segment) {
    const u32 batch = segment.getBatch();
    SBatchRecord& record = m_records[batch];
    // Must be tested before the segment is stamped. If the batch was last updated at tick 7, a
    // segment stamped 7 was listed then, while one stamped 5 has newly joined and makes the cached
    // indices stale.
    if (segment.lastVisibleTick != record.lastUpdateTick)
        record.dirty |= 1;
    segment.lastVisibleTick = os::Timer::TickCount;
    m_lists[record.listStart + record.visibleCount++] = &segment;
}

// To be called once all of a batch's segments are listed, as addVisibleSegment() still needs the
// previous tick. The count catches segments that left; when one leaves as another joins the count
// is equal, but the newcomer's stamp has already marked the batch.
void CBatchSceneNode::noteVisibilityUpdate(u32 batch) {
    SBatchRecord& record = m_records[batch];
    record.lastUpdateTick = os::Timer::TickCount;
    if (record.visibleCount != record.countAtLastDraw)
        record.dirty |= 1;
}

bool CBatchSceneNode::onRegisterSceneNode() {
    CSceneManager* manager = getSceneManager();
    if (!isVisible() || !manager)
        return false;
    preRegisterSceneNode();
    // Done before the culling test, so that a culled node is left with empty lists and not with
    // those of an earlier frame.
    clearVisibleSegments();
    if (manager->isCulled(this))
        return false;
    if (m_records.size() != m_mesh->getMeshBufferCount())
        return true;
    const bool culling = manager->isCullingEnabled();
    const s32 type = culling ? m_segmentCulling : 0;
    const ICameraSceneNode* camera = manager->getActiveCamera();
    const SViewFrustum* frustum = camera ? camera->getViewFrustum() : 0;
    // Off while this node's own entries are registered, and put back to the remembered value at
    // the end. A return added in between would leave culling off for the rest of the scene.
    manager->setCullingEnabled(false);

    const u32 tick = os::Timer::TickCount;
    const CBatchMesh::BatchArray& batches = m_mesh->getBatches();
    for (u32 b = 0; b < batches.size(); ++b) {
        for (u32 k = 0; k < batches[b].getSegmentCount(); ++k) {
            CBatchMesh::SSegment& segment = m_mesh->getSegment(batches[b].firstSegment + k);
            if (segment.lastVisibleTick == tick || !isSegmentVisible(segment))
                continue;
            if (segmentPassesCulling(segment, type, frustum))
                addVisibleSegment(segment);
        }
    }
    registerSolidBatches();
    registerTransparentSegments();
    manager->setCullingEnabled(culling);
    return true;
}

void CBatchSceneNode::registerSolidBatches() {
    CSceneManager* manager = getSceneManager();
    const u32 solid = m_solidBatchCount > 0 ? static_cast<u32>(m_solidBatchCount) : 0;
    if (m_registerSolidBatchesOnce) {
        u32 visible = 0;
        for (u32 b = 0; b < solid; ++b) {
            if (!m_records[b].visibleCount)
                continue;
            noteVisibilityUpdate(b);
            visible += m_records[b].visibleCount;
        }
        // One entry stands for all solid batches: its data of 0 tells render() to draw every one
        // of them. It is left out when no solid segment is visible.
        if (visible)
            manager->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0, ESNRP_AUTOMATIC, 0,
                                              CSceneManager::NodeLayer);
        return;
    }
    for (u32 b = 0; b < solid; ++b) {
        // The data is the batch index plus one, because 0 already means all solid batches; batch 4
        // is passed as 5.
        if (m_records[b].visibleCount)
            manager->registerNodeForRendering(this, m_mesh->getBatches()[b].material,
                                              reinterpret_cast<void*>(static_cast<uintptr_t>(b + 1)), ESNRP_SOLID, 0,
                                              CSceneManager::NodeLayer);
        noteVisibilityUpdate(b);
    }
}

void CBatchSceneNode::registerTransparentSegments() {
    CSceneManager* manager = getSceneManager();
    const CBatchMesh::BatchArray& batches = m_mesh->getBatches();
    const u32 first = m_solidBatchCount > 0 ? static_cast<u32>(m_solidBatchCount) : 0;
    for (u32 b = first; b < batches.size(); ++b) {
        SBatchRecord& record = m_records[b];
        for (u32 v = 0; v < record.visibleCount; ++v) {
            const CBatchMesh::SSegment& segment = *m_lists[record.listStart + v];
            const u32 inBatch = (*segment.infoTable)[segment.index].indexInBatch;
            core::aabbox3df box;
            if (segment.boundingBox) {
                // The box is needed for its centre, the point by which the entry is sorted, so a
                // segment without one has it computed from its vertex range.
                box = *segment.boundingBox;
            } else if (batches[b].meshBuffer && batches[b].meshBuffer->getVertexStreams()) {
                batches[b].meshBuffer->getVertexStreams()->computeBoundingBox(segment.vertexStart, segment.vertexEnd,
                                                                               box);
            }
            const core::vector3df centre = box.getCenter();
            // The batch sits in the low 16 bits and the position in the batch, plus one, above
            // them. Batch 3 with position 2 gives 3 + 3 * 65536 = 196611. The added one keeps the
            // value above 0xFFFF even for position 0, which is how render() tells it from a solid
            // batch.
            const uintptr_t data = b | (uintptr_t(inBatch + 1) << 16);
            manager->registerNodeForRendering(this, batches[b].material, reinterpret_cast<void*>(data),
                                              ESNRP_TRANSPARENT, &centre, segment.renderingLayer);
        }
        // The list has served its purpose for registration. It is emptied because
        // renderTransparentSegment() fills it again in the order in which the sorted entries are
        // drawn.
        record.visibleCount = 0;
        record.lastUpdateTick = os::Timer::TickCount;
    }
}

// Despite its name this gives the number of indices in the segments listed now, not the largest
// number the batch could have.
u32 CBatchSceneNode::computeMaxIndices(u32 batch) const { return listedIndexCount(batch); }

u32 CBatchSceneNode::listedIndexCount(u32 batch) const {
    if (batch >= m_records.size())
        return 0;
    const SBatchRecord& record = m_records[batch];
    u32 sum = 0;
    for (u32 v = 0; v < record.visibleCount; ++v)
        sum += m_lists[record.listStart + v]->indexEnd - m_lists[record.listStart + v]->indexStart;
    return sum;
}

// Does for a range of batches what registration does for the solid ones, skipping those with
// nothing listed. The result counts segments, not indices, and an end past the last record is cut
// off.
u32 CBatchSceneNode::updateInfo(u32 first, u32 end) {
    u32 sum = 0;
    for (u32 b = first; b < end && b < m_records.size(); ++b) {
        if (!m_records[b].visibleCount)
            continue;
        noteVisibilityUpdate(b);
        sum += m_records[b].visibleCount;
    }
    return sum;
}

// Drawing ----------------------------------------------------------------------

void CBatchSceneNode::render(void* renderData) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    if (!driver || m_records.size() != m_mesh->getMeshBufferCount())
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    const bool batching = driver->getOption(video::IVideoDriver::EO_BATCHING);
    // Batching is switched off around this node's own draws and back on only if it was on before,
    // so the driver's setting survives the call.
    if (batching)
        driver->setOption(video::IVideoDriver::EO_BATCHING, false);
    const uintptr_t data = reinterpret_cast<uintptr_t>(renderData);
    const u32 solid = m_solidBatchCount > 0 ? static_cast<u32>(m_solidBatchCount) : 0;
    // Undoes the packing of the registration methods: 0 is all solid batches, up to 0xFFFF one
    // solid batch plus one, and anything larger a transparent segment. The ranges are checked
    // again, so data that no longer fits the mesh draws nothing.
    if (data == 0) {
        for (u32 b = 0; b < solid; ++b)
            renderSolidBatch(*driver, b);
    } else if (data <= 0xFFFF) {
        if (data - 1 < solid)
            renderSolidBatch(*driver, static_cast<u32>(data - 1));
    } else {
        const u32 batch = static_cast<u32>(data & 0xFFFF);
        const u32 inBatch = static_cast<u32>(data >> 16) - 1;
        if (batch < m_records.size() && inBatch < m_mesh->getBatches()[batch].getSegmentCount())
            renderTransparentSegment(*driver, m_mesh->getSegment(m_mesh->getBatches()[batch].firstSegment + inBatch));
    }
    if (batching)
        driver->setOption(video::IVideoDriver::EO_BATCHING, true);
}

// Packs the index ranges of the listed segments one behind another into the destination and
// returns how many indices that made. The values are copied unchanged, so they still refer to the
// batch's full set of vertices, which is what drawBatch() draws them with.
u32 CBatchSceneNode::updateIndices(u32 batch, video::IBuffer& destination, const video::IBuffer& source) {
    u16* out = static_cast<u16*>(destination.map(video::EBMA_WRITE));
    const u8* in = static_cast<const u8*>(source.map(video::EBRMA_CHEAPEST));
    u32 copied = 0;
    if (out && in) {
        const CBatchMesh::SBatch& b = m_mesh->getBatches()[batch];
        const u32 offset = b.meshBuffer->getPrimitiveStream().getOffset();
        const u32 available = destination.getSize() / 2;
        const SBatchRecord& record = m_records[batch];
        for (u32 v = 0; v < record.visibleCount; ++v) {
            const CBatchMesh::SSegment& s = *m_lists[record.listStart + v];
            const u32 count = s.indexEnd - s.indexStart;
            // Stops at the first segment that would overrun either buffer, and the count returned
            // covers just the segments copied before it. With an offset of 100, a segment of
            // indices 6 to 12 is read from byte 112 and needs a source of at least 124 bytes.
            if (copied + count > available || u64(offset) + u64(s.indexEnd) * 2 > source.getSize())
                break;
            std::memcpy(out + copied, in + offset + size_t(s.indexStart) * 2, size_t(count) * 2);
            copied += count;
        }
    }
    if (in)
        source.unmap();
    if (out)
        destination.unmap();
    m_records[batch].dirty &= ~1u;
    return copied;
}

void CBatchSceneNode::drawBatch(video::IVideoDriver& driver, u32 batch, const boost::intrusive_ptr<video::IBuffer>& indices,
                                u32 indexCount) {
    const CBatchMesh::SBatch& b = m_mesh->getBatches()[batch];
    if (!b.meshBuffer || !b.meshBuffer->getVertexStreams() || !b.material)
        return;
    const video::CPrimitiveStream& own = b.meshBuffer->getPrimitiveStream();
    // The gathered indices start at 0 of their own buffer, so the mesh's index offset is not
    // carried over. The vertex range, index type and primitive type are, because the indices still
    // address the original vertices.
    const video::CPrimitiveStream primitives(indices, 0, indexCount, own.getVertexStart(), own.getVertexEnd(),
                                             own.getIndexType(), own.getPrimitiveType());
    const u8 technique = b.material->getTechnique();
    driver.setMaterial(b.material, technique, b.attributeMap ? &b.attributeMap->get(technique, 0) : 0);
    driver.draw(*b.meshBuffer->getVertexStreams(), primitives);
}

void CBatchSceneNode::renderSolidBatch(video::IVideoDriver& driver, u32 batch) {
    SBatchRecord& record = m_records[batch];
    const CBatchMesh::SBatch& b = m_mesh->getBatches()[batch];
    if (!record.visibleCount || !b.meshBuffer || !b.meshBuffer->getPrimitiveStream().getIndexBuffer()) {
        // With nothing drawn the remembered count is 0, so the next update that finds visible
        // segments sees a difference and marks the batch dirty.
        record.countAtLastDraw = 0;
        return;
    }
    const video::IBuffer& source = *b.meshBuffer->getPrimitiveStream().getIndexBuffer();
    if (m_cacheOn && batch < m_cacheEntries.size()) {
        SCacheEntry& entry = m_cacheEntries[batch];
        boost::intrusive_ptr<video::IBuffer> indices;
        if (entry.capacity) {
            // The buffer object is made for each draw, but it lies over the batch's slice of
            // m_cacheIndices, which keeps its content between draws. Without the dirty bit the
            // indices gathered earlier are drawn as they are, using the stored count.
            indices = indexBufferOver(driver, &m_cacheIndices[entry.start], entry.capacity);
            if (indices && (record.dirty & 1))
                entry.cachedCount = updateIndices(batch, *indices, source);
        }
        drawBatch(driver, batch, indices, entry.cachedCount);
        record.countAtLastDraw = record.visibleCount;
        return;
    }
    const u32 size = m_maxSolidIndices ? m_maxSolidIndices : listedIndexCount(batch);
    if (size) {
        core::SScopedProcessArray<u16> scratch(size);
        if (scratch) {
            // The buffer is declared inside the lifetime of the temporary array, so this reference
            // to it is released before the array goes. Nothing is kept from one draw to the next,
            // so the indices are gathered whether or not the batch is dirty.
            const boost::intrusive_ptr<video::IBuffer> indices = indexBufferOver(driver, scratch, size);
            if (indices) {
                const u32 count = updateIndices(batch, *indices, source);
                drawBatch(driver, batch, indices, count);
            }
        }
    }
    record.countAtLastDraw = record.visibleCount;
}

void CBatchSceneNode::renderTransparentSegment(video::IVideoDriver& driver, CBatchMesh::SSegment& segment) {
    const u32 batch = segment.getBatch();
    SBatchRecord& record = m_records[batch];
    // An empty list means that a new run begins, so whatever the previous batch collected is drawn
    // first. For entries A, A, B, A this draws A with two segments, then B, then A again, which
    // keeps the sorted order.
    if (!record.visibleCount) {
        flushTransparentBatch(driver);
        m_currentTransparentBatch = static_cast<s32>(batch);
    }
    if (segment.lastVisibleTick != record.lastUpdateTick)
        record.dirty |= 1;
    segment.lastVisibleTick = os::Timer::TickCount;
    // The slice in m_lists has room for exactly the batch's segment count, so the check keeps a
    // repeated entry from writing into the next batch's slice.
    if (record.visibleCount < m_mesh->getBatches()[batch].getSegmentCount())
        m_lists[record.listStart + record.visibleCount++] = &segment;
    // Holding the list back is only possible while another entry of this node follows directly.
    // Before any other node is drawn the list must go out, or the sorted order would be broken and
    // the last run never drawn.
    if (getSceneManager()->getNextRenderedNode() == this)
        return;
    flushTransparentBatch(driver);
}

void CBatchSceneNode::flushTransparentBatch(video::IVideoDriver& driver) {
    // The current batch can equal the number of records, since it starts at the solid count and a
    // mesh may have no transparent batches.
    if (m_currentTransparentBatch < 0 || u32(m_currentTransparentBatch) >= m_records.size())
        return;
    const u32 batch = static_cast<u32>(m_currentTransparentBatch);
    SBatchRecord& record = m_records[batch];
    if (!record.visibleCount)
        return;
    const CBatchMesh::SBatch& b = m_mesh->getBatches()[batch];
    const u32 size = m_maxTransparentIndices ? m_maxTransparentIndices : listedIndexCount(batch);
    if (!size || !b.meshBuffer || !b.meshBuffer->getPrimitiveStream().getIndexBuffer()) {
        // Emptied even though nothing can be drawn; otherwise the next entry of this batch would
        // be taken as part of the same run.
        record.visibleCount = 0;
        return;
    }
    core::SScopedProcessArray<u16> scratch(size);
    if (scratch) {
        if (!m_transparentIndices)
            m_transparentIndices = indexBufferOver(driver, scratch, size);
        else
            m_transparentIndices->reset(size * 2, scratch.get(), false);
        if (m_transparentIndices) {
            const u32 count = updateIndices(batch, *m_transparentIndices, *b.meshBuffer->getPrimitiveStream().getIndexBuffer());
            drawBatch(driver, batch, m_transparentIndices, count);
            // Takes the array away from the buffer before the array is released at the end of this
            // method; the buffer lives on as a member and would otherwise be left pointing at
            // freed memory.
            m_transparentIndices->reset(0, 0, false);
        }
    }
    record.visibleCount = 0;
}

void CBatchSceneNode::renderBatchBBoxes(video::IVideoDriver* driver, u32 batch) {
    if (!driver || batch >= m_records.size())
        return;
    const SBatchRecord& record = m_records[batch];
    // Covers the segments listed at the time of the call. Transparent batches have empty lists
    // outside a run of draws, so they normally show no boxes here.
    for (u32 v = 0; v < record.visibleCount; ++v)
        if (m_lists[record.listStart + v]->boundingBox)
            driver->draw3DBox(*m_lists[record.listStart + v]->boundingBox, video::SColor(0xFF00FF00u));
}

// Boxes and materials ------------------------------------------------------------

const core::aabbox3df& CBatchSceneNode::getBoundingBox() const { return m_mesh->getBoundingBox(); }

const core::aabbox3df& CBatchSceneNode::getTransformedBoundingBox() const { return m_mesh->getBoundingBox(); }

boost::intrusive_ptr<video::CMaterial> CBatchSceneNode::getMaterial(u32 index) const {
    return m_mesh->getMaterial(index);
}

u32 CBatchSceneNode::getMaterialCount() const { return m_mesh->getMeshBufferCount(); }

} // namespace scene
} // namespace quarn
