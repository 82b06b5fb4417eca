/*
 * Holds what belongs to one loaded resource file: the container memory, the database that reads
 * it, and tables of textures, effect links, tracks, segment data and buffers indexed by record
 * number. Setters grow their table when needed, and getters answer an index beyond it with null or
 * an empty entry. Buffers may point into the container's memory, so teardown has a fixed order:
 * streaming data, then textures and buffers, then the database, the container and last the held
 * file.
 */
#include "quarn/collada/CResFile.h"

#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/Printer.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"
#include "quarn/video/texture/CTextureManager.h"

namespace quarn {
namespace collada {

namespace {

// Fills the gap with default entries, so slots can be set in any order: index 5 in an empty table
// makes six entries, of which 0 to 4 stay default.
template <class T>
void putAt(std::vector<T>& table, u32 index, const T& value) {
    if (index >= table.size())
        table.resize(index + 1);
    table[index] = value;
}

} // namespace

// The held file may be null. When given, its reference is dropped after the container has let go,
// because an in-place container reads that file's bytes.
CResFile::CResFile(const core::stringc& name, const boost::intrusive_ptr<res::CContainer>& container,
                   const boost::intrusive_ptr<CDatabaseImage>& database, io::IReadFile* heldFile)
    : m_name(name), m_container(container), m_database(database), m_heldFile(heldFile) {
    if (m_heldFile)
        m_heldFile->grab();
}

CResFile::~CResFile() {
    // Cached segment data of this file goes before the holders do.
    if (CAnimationStreamingManager* streaming = CAnimationStreamingManager::getInstance())
        streaming->release(this);
    // Needs m_textureManager and m_database still set: it removes textures through the one and
    // walks the meshes of the other.
    releaseObjects(CResFileManager::Inst && CResFileManager::Inst->getAutoUnload());
    m_textures.clear();
    if (m_textureManager)
        m_textureManager->drop();
    // The views go before the memory they read.
    m_database.reset();
    m_container.reset();
    if (m_heldFile)
        m_heldFile->drop();
}

video::ITexture* CResFile::getTexture(u32 imageIndex) const {
    return imageIndex < m_textures.size() ? m_textures[imageIndex].get() : 0;
}

void CResFile::setTexture(u32 imageIndex, const boost::intrusive_ptr<video::ITexture>& texture) {
    putAt(m_textures, imageIndex, texture);
}

// Grabs the new manager before dropping the old one, so setting the same manager again cannot free
// it in between. Null just lets go of the present one.
void CResFile::setTextureManager(video::CTextureManager* textures) {
    if (textures)
        textures->grab();
    if (m_textureManager)
        m_textureManager->drop();
    m_textureManager = textures;
}

// The result points into the table, so a later setEffectLink that grows the table makes it
// invalid. Copy the link if it must last.
const CResFile::SEffectLink* CResFile::getEffectLink(u32 materialIndex) const {
    return materialIndex < m_effects.size() ? &m_effects[materialIndex] : 0;
}

void CResFile::setEffectLink(u32 materialIndex, const SEffectLink& link) { putAt(m_effects, materialIndex, link); }

db::SInstanceEntry CResFile::getEmitterShape(u32 emitterIndex) const {
    return emitterIndex < m_emitterShapes.size() ? m_emitterShapes[emitterIndex] : db::SInstanceEntry();
}

void CResFile::setEmitterShape(u32 emitterIndex, const db::SInstanceEntry& instance) {
    putAt(m_emitterShapes, emitterIndex, instance);
}

IAnimationTrackEx* CResFile::getTrack(u32 animationIndex) const {
    return animationIndex < m_tracks.size() ? m_tracks[animationIndex] : 0;
}

// The first call builds the whole table, one entry per segment record. Embedded segments get their
// data pointer and a use count of 1 at once; the others start at 0 with only their offset and size
// in the file. Later calls do not resize the table, so they leave earlier results in place.
SAnimationSegmentData* CResFile::getSegmentData(u32 segmentIndex) {
    const SRecordArray segments = m_database ? m_database->getSegments() : SRecordArray();
    if (m_segmentData.empty() && segments.count) {
        m_segmentData.resize(segments.count);
        for (u32 i = 0; i < segments.count; ++i) {
            db::SSegmentRecord segment;
            // The array yields plain records; assigning the base part gives this one the segment
            // accessors.
            static_cast<SRecord&>(segment) = segments[i];
            SAnimationSegmentData& data = m_segmentData[i];
            data.embedded = segment.isEmbedded();
            data.useCount = data.embedded ? 1 : 0;
            data.fileOffset = segment.fileOffset();
            data.byteSize = segment.byteSize();
            if (data.embedded)
                data.keyData = segment.embeddedData();
        }
    }
    return segmentIndex < m_segmentData.size() ? &m_segmentData[segmentIndex] : 0;
}

void CResFile::setTrack(u32 animationIndex, IAnimationTrackEx* track) { putAt(m_tracks, animationIndex, track); }

// Passes each slot by reference, so the callback may reset it. A mesh with 2 streams and 3 groups
// gives 6 calls: the interleaved buffer, the streams, then the index buffers. Empty slots are
// passed too, which is why the release functions test for null.
template <class F>
void CResFile::forEachMeshBuffer(F f) {
    if (!m_database)
        return;
    const u32 geometries = m_database->getLibrary(db::EL_GEOMETRIES).count;
    for (u32 g = 0; g < geometries; ++g) {
        SMesh* mesh = m_database->getMesh(g);
        if (!mesh)
            continue;
        f(mesh->interleaved.buffer);
        for (u32 s = 0; s < mesh->streamCount; ++s)
            f(mesh->streams[s].buffer);
        for (u32 k = 0; k < mesh->groupCount; ++k)
            f(mesh->groups[k].indexBuffer);
    }
}

// Empties the tables of shared objects but keeps the file's own data. For textures a count of 2
// means this slot and the registry. A texture that sits in two slots counts 3 at the first and 2
// at the second, so it is only removed at the last one.
void CResFile::releaseObjects(bool autoUnload) {
    for (boost::intrusive_ptr<video::ITexture>& slot : m_textures) {
        video::ITexture* texture = slot.get();
        // Counted before the slot lets go, which may free an unregistered one.
        const bool registryLeft = texture && texture->getReferenceCount() == 2;
        slot.reset();
        // The registry's reference alone left: nobody draws with it any more.
        if (registryLeft && autoUnload && m_textureManager)
            m_textureManager->removeTexture(texture);
    }
    releaseVertexAttributeMaps();
    // Mesh buffers first: the buffers they hold are then left to the slots below.
    m_meshBuffers.clear();
    m_skinInfluenceBuffers.clear();
    forEachMeshBuffer([](boost::intrusive_ptr<video::IBuffer>& slot) { releaseBuffer(slot); });
}

// Gives the address of the slot, which may still be empty for the caller to fill, or null when the
// mesh or group does not exist.
boost::intrusive_ptr<scene::CMeshBuffer>* CResFile::getSharedMeshBufferSlot(u32 geometry, u32 group) {
    SMesh* mesh = m_database ? m_database->getMesh(geometry) : 0;
    if (!mesh || group >= mesh->groupCount)
        return 0;
    // Sized for all geometries at once: growing one by one would move the inner tables while
    // callers hold slot addresses.
    if (m_meshBuffers.size() <= geometry)
        m_meshBuffers.resize(m_database->getLibrary(db::EL_GEOMETRIES).count);
    std::vector<boost::intrusive_ptr<scene::CMeshBuffer>>& groups = m_meshBuffers[geometry];
    if (groups.size() < mesh->groupCount)
        groups.resize(mesh->groupCount);
    return &groups[group];
}

boost::intrusive_ptr<video::IBuffer>* CResFile::getSkinInfluenceBufferSlot(u32 controller) {
    const u32 count = m_database ? m_database->getLibrary(db::EL_CONTROLLERS).count : 0;
    if (controller >= count)
        return 0;
    if (m_skinInfluenceBuffers.size() < count)
        m_skinInfluenceBuffers.resize(count);
    return &m_skinInfluenceBuffers[controller];
}

// The pointer is borrowed. Null stands both for a record of another container and for one that has
// no map yet.
video::CMaterialVertexAttributeMap* CResFile::getVertexAttributeMap(const db::SInstanceMaterialRecord& record) const {
    if (record.container != m_container.get())
        return 0;
    const auto found = m_instanceMaterials.find(record.stored);
    return found == m_instanceMaterials.end() ? 0 : found->second.map.get();
}

bool CResFile::setVertexAttributeMap(const db::SInstanceMaterialRecord& record,
                                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) {
    // Positions are only unique within one container.
    if (!record || record.container != m_container.get())
        return false;
    m_instanceMaterials[record.stored].map = map;
    return true;
}

// The list runs through the slots by stored position, newest first: linking 10 and then 20 lists
// 20, 10. A slot already made by setVertexAttributeMap keeps its map and only gains the link.
void CResFile::linkInstanceMaterial(const db::SInstanceMaterialRecord& record) {
    if (!record || record.container != m_container.get())
        return;
    SInstanceMaterialSlot& slot = m_instanceMaterials[record.stored];
    // Linking twice would close the list into a loop.
    if (slot.linked)
        return;
    slot.linked = true;
    slot.next = m_firstInstanceMaterial;
    m_firstInstanceMaterial = record.stored;
}

std::vector<u32> CResFile::getLinkedInstanceMaterials() const {
    std::vector<u32> list;
    // The lookup with at() relies on each listed position having a slot; linkInstanceMaterial
    // creates the slot before it moves the head.
    for (u32 at = m_firstInstanceMaterial; at != NoInstanceMaterial; at = m_instanceMaterials.at(at).next)
        list.push_back(at);
    return list;
}

void CResFile::releaseVertexAttributeMaps() {
    for (u32 at = m_firstInstanceMaterial; at != NoInstanceMaterial;) {
        SInstanceMaterialSlot& slot = m_instanceMaterials.at(at);
        slot.map.reset();
        at = slot.next;
    }
    // A map cached without being listed goes too.
    m_instanceMaterials.clear();
    // The slots are gone, so an old head would make the next walk throw in at(). The linked flags
    // went with them, and records can be linked afresh.
    m_firstInstanceMaterial = NoInstanceMaterial;
}

// Empties the slot for good. If others still hold the buffer, it is first detached from the client
// data: one with a driver object keeps its size, one without becomes empty. A sole reference needs
// no detaching.
void CResFile::releaseBuffer(boost::intrusive_ptr<video::IBuffer>& slot) {
    if (!slot)
        return;
    if (slot->getReferenceCount() > 1) {
        // Its client data points into the image that is about to go.
        if (slot->hasFlag(video::IBuffer::EF_HAS_DRIVER_OBJECT))
            slot->reset(slot->getSize(), 0, false);
        else
            slot->reset(0, 0, false);
    }
    slot.reset();
}

// Unlike releaseBuffer this leaves the buffer in its slot, since the file stays loaded. With a
// driver object only the client data is let go; without one, a buffer that does not own its data
// is told to copy it, and one that does is left alone.
void CResFile::releaseRemovableBuffer(boost::intrusive_ptr<video::IBuffer>& slot) {
    if (!slot)
        return;
    if (slot->hasFlag(video::IBuffer::EF_HAS_DRIVER_OBJECT)) {
        slot->reset(slot->getSize(), 0, false);
    } else if (!slot->hasFlag(video::IBuffer::EF_OWNS_DATA)) {
        os::Printer::log("Buffer released is not in VRAM", ELL_WARNING);
        slot->copy();
    }
}

// Bit 0 of the mask selects the mesh buffers and the other bits have no effect here: 3 acts like
// 1, and 2 does nothing.
void CResFile::releaseRemovableBuffers(u32 mask) {
    // Only data loaded in chunks can be let go of while the file stays.
    if (!m_container || m_container->getChunks().empty())
        return;
    if (mask & 1)
        forEachMeshBuffer([](boost::intrusive_ptr<video::IBuffer>& slot) { releaseRemovableBuffer(slot); });
}

} // namespace collada
} // namespace quarn
