// Morphing: output = sum of weight x positions (and normals) over the base
// and its targets, vertex f of every source giving vertex f of the output.
//
// With method 0 the base weighs 1 minus the targets' weights, otherwise 1.
// The first entry whose weight is not negligible is written (copied when it
// weighs exactly 1) instead of clearing the output and adding; later entries
// of weight exactly 0 are not read at all. Output buffers share every
// attribute but position and normal, and the indices, with the base.

#include "quarn/collada/CMorphingMesh.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/video/driver/CDriverBinding.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace quarn {
namespace collada {

namespace {

// The attributes a morph writes; everything outside this mask is shared with the base.
constexpr u32 MorphedAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
// Weights at or below this do not start the blend.
constexpr f32 NegligibleWeight = 0.000001f;

// Drops the leading character, the # of a local reference, so "#head" gives "head". Null and empty
// both give an empty string.
const char* idOfUrl(const char* url) { return url && *url ? url + 1 : ""; }

// Returns a stream only if it has a buffer and holds at least three floats per vertex. The
// blending code relies on this when it moves 12 bytes for each vertex.
const video::SVertexStream* dataStream(const video::CVertexStreams* streams, u32 attribute) {
    if (!streams)
        return 0;
    const video::SVertexStream* stream = streams->getStream(attribute);
    return stream != streams->end() && stream->getBuffer() && stream->getValueType() == video::EVAVT_FLOAT &&
                   stream->getComponentCount() >= 3
               ? stream
               : 0;
}

} // namespace

// A null controller leaves the morph record empty; instanciateMesh then returns at once, and the
// mesh has neither targets nor buffers. The other methods allow for that state.
CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                             const db::SControllerRecord& controller, CRootSceneNode* root)
    : IMesh(database, controller ? controller.id() : 0),
      m_morph(controller ? controller.morph() : db::SMorphRecord()), m_root(root) {
    instanciateMesh(driver, root);
}

// The root is told first, so it does not keep a pointer to a mesh being destroyed. The bindings
// are raw pointers owned by the buffers and have to be deleted before the list is cleared.
CMorphingMesh::~CMorphingMesh() {
    if (m_root)
        m_root->removeMorphingMesh(this);
    for (SBuffer& buffer : m_buffers)
        delete buffer.binding;
    m_buffers.clear();
    m_targets.clear();
}

// Fills m_targets with the base at index 0 and target n at n + 1, an order morph depends on. A
// mesh that cannot be built still gets an entry, so the weights stay with their targets.
void CMorphingMesh::instanciateMesh(video::IVideoDriver* driver, CRootSceneNode* root) {
    if (!m_morph)
        return;
    const CColladaDatabase& database = getDatabase();
    const u32 targets = m_morph.targetCount();
    m_targets.reserve(targets + 1);
    const char* baseId = idOfUrl(m_morph.baseUrl());
    boost::intrusive_ptr<IMesh> base = database.constructGeometry(driver, baseId);
    // The base may be a geometry or another controller, such as a skin. The comparison stops a
    // controller that names itself as its base from constructing itself without end.
    if (!base && std::strcmp(baseId, getObjectId()) != 0)
        base = database.constructController(driver, baseId, root);
    if (!base)
        os::Printer::logf(ELL_ERROR, "Morphing mesh %s: base \"%s\" is neither a geometry nor a controller",
                          getObjectId(), baseId);
    // This weight is a starting value; morph computes the base's weight again on each call.
    m_targets.push_back(STarget{base, 1.0f});
    for (u32 n = 0; n < targets; ++n) {
        const boost::intrusive_ptr<IMesh> target = database.constructGeometry(driver, database.getMorphTarget(m_morph, n));
        if (!target)
            os::Printer::logf(ELL_ERROR, "Morphing mesh %s: target %u cannot be built", getObjectId(), n);
        m_targets.push_back(STarget{target, m_morph.initialWeight(n)});
    }
    // The base alone decides the number of buffers. Each needs a bit in the prepared mask, so with
    // too many the list stays empty and the index tests elsewhere turn requests away.
    const u32 buffers = base ? base->getMeshBufferCount() : 0;
    if (buffers > MAX_PREPARED_BUFFERS) {
        os::Printer::logf(ELL_ERROR, "Morphing mesh %s: %u buffers, more than the %u a mesh tracks; no buffers",
                          getObjectId(), buffers, MAX_PREPARED_BUFFERS);
        return;
    }
    m_buffers.resize(buffers);
}

// The base receives the material too, since it prepares its own buffers; the copy kept here tells
// processMask which attributes to request. With any buffer present, m_targets has at least the
// base.
void CMorphingMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (index >= m_buffers.size())
        return;
    if (m_targets[0].mesh)
        m_targets[0].mesh->setMaterial(index, material, attributeMap);
    m_buffers[index].material = material;
    m_buffers[index].attributeMap = attributeMap;
}

// The base's box is used unchanged, whatever the weights are. The fallback is static because a
// reference to it is returned.
const core::aabbox3df& CMorphingMesh::getBoundingBox() const {
    static const core::aabbox3df NoBox(core::vector3df(0, 0, 0));
    return m_targets.empty() || !m_targets[0].mesh ? NoBox : m_targets[0].mesh->getBoundingBox();
}

// Builds the output buffers after the base has set up its own, from which they take layout,
// indices and unmorphed attributes. It can be called again: existing mesh buffers are kept and
// their streams pointed at the base afresh.
void CMorphingMesh::init(video::IVideoDriver* driver, bool perDraw) {
    IMesh* base = m_targets.empty() ? 0 : m_targets[0].mesh.get();
    if (!base)
        return;
    base->init(driver, perDraw);
    for (u32 i = 0; i < m_buffers.size(); ++i) {
        const boost::intrusive_ptr<scene::CMeshBuffer> source = base->getMeshBuffer(i);
        if (!source || !source->getVertexStreams())
            continue;
        SBuffer& buffer = m_buffers[i];
        const video::CVertexStreams& from = *source->getVertexStreams();
        if (!buffer.meshBuffer) {
            buffer.meshBuffer = new scene::CMeshBuffer(video::CVertexStreams::allocate(from.getAttributeMask()),
                                                       source->getPrimitiveStream());
            buffer.meshBuffer->setFlag(scene::CMeshBuffer::FLAG_APPENDED);
        }
        video::CVertexStreams& streams = *buffer.meshBuffer->getVertexStreams();
        streams.setVertexCount(from.getVertexCount());
        streams.setStreams(from, ~MorphedAttributes, 0, false);
        for (u32 attribute : {u32(video::EVA_POSITION), u32(video::EVA_NORMAL)}) {
            video::SVertexStream* stream = streams.getStream(attribute);
            if (stream == streams.end())
                continue;
            // No storage yet, only the format; a process buffer supplies the memory.
            stream->set(0, 0, video::EVAVT_FLOAT, 3, 0);
            streams.updateStates(false);
        }
        // Without perDraw the process buffer is requested now and the bit marks the buffer as
        // prepared. Otherwise the bit is cleared, and storage is requested when the buffer is
        // prepared for rendering.
        if (!perDraw && driver) {
            const video::CPrimitiveStream& primitives = buffer.meshBuffer->getPrimitiveStream();
            driver->getProcessBuffer(video::EPBT_BINDING, primitives.getVertexStart(), primitives.getVertexEnd(),
                                     MorphedAttributes, streams, &buffer.binding, true);
            m_preparedBuffers |= 1u << i;
        } else {
            m_preparedBuffers &= ~(1u << i);
        }
    }
}

// Gives 0 when the material, its renderer, its first pass or the shader is missing, so nothing is
// requested for a buffer that cannot be drawn. A shader that reads positions but no normals gives
// the position bit alone.
u32 CMorphingMesh::processMask(u32 index) const {
    const video::CMaterial* material = m_buffers[index].material.get();
    if (!material || !material->getMaterialRenderer())
        return 0;
    const video::CMaterialRenderer::STechnique& technique =
        material->getMaterialRenderer()->getTechnique(material->getTechnique());
    const video::IShader* shader = technique.passCount ? technique.passes[0].shader.get() : 0;
    return shader ? MorphedAttributes & shader->getVertexAttributeMask() : 0;
}

// The driver and the buffer's mesh buffer must exist; onPrepareBufferForRendering checks both
// first. kept selects a binding, otherwise scratch memory is requested.
u32 CMorphingMesh::getProcessBuffer(video::IVideoDriver* driver, u32 index, bool kept) {
    SBuffer& buffer = m_buffers[index];
    const video::CPrimitiveStream& primitives = buffer.meshBuffer->getPrimitiveStream();
    return driver->getProcessBuffer(kept ? video::EPBT_BINDING : video::EPBT_SCRATCH, primitives.getVertexStart(),
                                    primitives.getVertexEnd(), processMask(index), *buffer.meshBuffer->getVertexStreams(),
                                    &buffer.binding, false);
}

u32 CMorphingMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver, u32 index) {
    IMesh* base = m_targets.empty() ? 0 : m_targets[0].mesh.get();
    if (!base || !driver || index >= m_buffers.size() || !m_buffers[index].meshBuffer)
        return EPBR_DONT_REGISTER;
    // The base goes first because morph reads its vertices, and a skinned base may write them
    // during this call.
    const u32 baseResult = base->onPrepareBufferForRendering(step, driver, index);
    const u32 bit = 1u << index;
    // Outside registration the storage is scratch, so the blend is written anew each time the
    // driver hands some out.
    if (step != EPBS_REGISTER) {
        const u32 result = getProcessBuffer(driver, index, false);
        if (result & EPBR_PROCESS_BUFFER) {
            m_preparedBuffers |= bit;
            morph(index);
        }
        return result;
    }
    // The buffer is already held and new weights are waiting, so the blend is redone in place
    // without asking the driver. Clearing the pending bit keeps it from being repeated until it is
    // set again.
    if ((m_preparedBuffers & bit) && (m_morphPending & bit)) {
        morph(index);
        m_morphPending &= ~bit;
        return baseResult;
    }
    const u32 result = getProcessBuffer(driver, index, true);
    if (result & EPBR_PROCESS_BUFFER)
        morph(index);
    return result;
}

// Gives back scratch storage under the same first vertex and attributes it was requested with,
// then marks the buffer as unprepared.
void CMorphingMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 index) {
    if (index >= m_buffers.size() || !m_buffers[index].meshBuffer)
        return;
    const scene::CMeshBuffer& buffer = *m_buffers[index].meshBuffer;
    if (driver)
        driver->releaseProcessBuffer(video::EPBT_SCRATCH, buffer.getVertexStreams().get(),
                                     buffer.getPrimitiveStream().getVertexStart(), MorphedAttributes & processMask(index),
                                     0);
    m_preparedBuffers &= ~(1u << index);
}

// Overwrites the destination with weight x source, which is how a blend starts. A weight of 0
// leaves the destination as it was rather than clearing it; morph skips such entries beforehand.
void CMorphingMesh::setWeightedVertex(u8* destination, u32 destinationStride, const u8* source, u32 sourceStride,
                                      f32 weight, u32 count) {
    if (weight == 0.0f)
        return;
    // Both sides are tightly packed, three floats making 12 bytes, so a single copy serves: 1000
    // vertices are 12000 bytes.
    if (weight == 1.0f && destinationStride == 12 && sourceStride == 12) {
        std::memcpy(destination, source, 12u * count);
        return;
    }
    for (u32 v = 0; v < count; ++v) {
        f32 value[3];
        // Goes through a local array because vertices in a stream need not be aligned for floats.
        // Only 12 bytes per vertex are written, so interleaved attributes between them survive.
        std::memcpy(value, source + static_cast<std::size_t>(v) * sourceStride, sizeof(value));
        if (weight != 1.0f)
            for (f32& c : value)
                c *= weight;
        std::memcpy(destination + static_cast<std::size_t>(v) * destinationStride, value, sizeof(value));
    }
}

namespace {

// Adds weight x source to destination, count vectors of three floats.
void addWeightedVertex(u8* destination, u32 destinationStride, const u8* source, u32 sourceStride, f32 weight,
                       u32 count) {
    for (u32 v = 0; v < count; ++v) {
        f32 in[3], out[3];
        std::memcpy(in, source + static_cast<std::size_t>(v) * sourceStride, sizeof(in));
        u8* at = destination + static_cast<std::size_t>(v) * destinationStride;
        std::memcpy(out, at, sizeof(out));
        // With destination (1, 0, 0), source (0, 2, 0) and weight 0.5 the result is (1, 1, 0).
        for (u32 k = 0; k < 3; ++k)
            out[k] += weight == 1.0f ? in[k] : weight * in[k];
        std::memcpy(at, out, sizeof(out));
    }
}

} // namespace

// Blends the base and targets of one buffer into its process storage, which must already be
// attached. Sources missing a mesh, data or part of the vertex range are passed over without
// stopping the blend.
void CMorphingMesh::morph(u32 index) {
    if (index >= m_buffers.size() || !m_buffers[index].meshBuffer || !m_targets[0].mesh)
        return;
    // Starts from 1 on each call so that subtractions do not pile up. Targets of 0.25 and 0.5
    // leave the base 0.25; targets adding up to 1.25 give it -0.25, which is blended like any
    // other weight.
    m_targets[0].weight = 1.0f;
    if (m_morph.method() == 0)
        for (u32 t = 1; t < m_targets.size(); ++t)
            m_targets[0].weight -= m_targets[t].weight;

    const boost::intrusive_ptr<scene::CMeshBuffer> base = m_targets[0].mesh->getMeshBuffer(index);
    if (!base)
        return;
    const u32 first = base->getPrimitiveStream().getVertexStart();
    const u32 end = base->getPrimitiveStream().getVertexEnd();
    // An end before the start gives 0 instead of wrapping around to a huge unsigned count.
    const u32 count = end > first ? end - first : 0;
    video::CVertexStreams& out = *m_buffers[index].meshBuffer->getVertexStreams();
    const video::SVertexStream* outPosition = dataStream(&out, video::EVA_POSITION);
    const video::SVertexStream* outNormal = dataStream(&out, video::EVA_NORMAL);
    if (!outPosition || count == 0)
        return;

    typedef video::SVertexStream::SMapBuffer<u8> Writer;
    typedef video::SVertexStream::SMapBuffer<const u8> Reader;
    const Writer positions(*outPosition, video::EBMA_WRITE);
    // Normals are optional, so their mapping is made only when the output has somewhere to put
    // them. Both mappings last until the function returns.
    std::unique_ptr<Writer> normals(outNormal ? new Writer(*outNormal, video::EBMA_WRITE) : 0);
    if (!positions)
        return;
    // While started is false the output holds unrelated data, so the first source has to overwrite
    // it and later ones add.
    bool started = false, writeNormals = false;
    for (const STarget& entry : m_targets) {
        const f32 w = entry.weight;
        // With weights 0.0000005 and then 0.5, the first entry is dropped and the second starts
        // the blend. Once started, even a tiny weight is added.
        if (!entry.mesh || w == 0.0f || (!started && std::fabs(w) <= NegligibleWeight))
            continue;
        const boost::intrusive_ptr<scene::CMeshBuffer> buffer = entry.mesh->getMeshBuffer(index);
        const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : 0;
        const video::SVertexStream* position = dataStream(streams, video::EVA_POSITION);
        // A source that does not hold the range is left out.
        if (!position || !position->coversVertices(first, count))
            continue;
        const video::SVertexStream* normal = dataStream(streams, video::EVA_NORMAL);
        // A normal stream too short for the range is ignored on its own; the positions of that
        // source still count.
        if (normal && !normal->coversVertices(first, count))
            normal = 0;
        {
            const Reader in(*position, video::EBRMA_CHEAPEST);
            if (!in)
                continue;
            if (!started)
                setWeightedVertex(positions.get(first), outPosition->getStride(), in.get(first), position->getStride(),
                                  w, count);
            else
                addWeightedVertex(positions.get(first), outPosition->getStride(), in.get(first), position->getStride(),
                                  w, count);
        }
        // The first blended source decides for the whole call. If it has no normals, none are
        // written, since later ones would be added to whatever the storage held before.
        if (!started)
            writeNormals = normals && *normals && normal;
        if (writeNormals && normal) {
            const Reader in(*normal, video::EBRMA_CHEAPEST);
            if (in) {
                if (!started)
                    setWeightedVertex(normals->get(first), outNormal->getStride(), in.get(first), normal->getStride(),
                                      w, count);
                else
                    addWeightedVertex(normals->get(first), outNormal->getStride(), in.get(first), normal->getStride(),
                                      w, count);
            }
        }
        // Reached only after this source's positions were written, so a skipped source leaves the
        // start to the next one.
        started = true;
    }
}

} // namespace collada
} // namespace quarn
