/*
 * Turns each filled append buffer into the geometry and material of one batch, and later hands
 * them to the batch node's mesh. The call operator takes the batch number from the segment
 * callback's currentBatch, copies the used bytes and records the result in configs under that
 * number. Finalize then tries to make a renderer for each recorded batch and sets its buffer and
 * material on the mesh, so it has to run after the last buffer was filled.
 */
#include "quarn/scene/SDefaultEndOfBatchCallback.h"

#include "quarn/core/Printer.h"
#include "quarn/core/coreutil.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/SDefaultSegmentCompileCallback.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/batching/batchUtils.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <cstring>

namespace quarn {
namespace scene {

namespace {

// Client memory: the batch buffers are read by the batch node's index
// gathering and uploaded when first drawn.
const video::E_BUFFER_USAGE BatchBufferUsage = static_cast<video::E_BUFFER_USAGE>(4);
const s32 MaterialNameLength = 14;
const s32 RendererNameLength = 20;
const char* const BatchTechniqueName = "ZeTechnique";

// A buffer of the driver holding a copy of bytes of source.
boost::intrusive_ptr<video::IBuffer> copyOf(video::IVideoDriver& driver, video::E_BUFFER_TYPE type,
                                            const video::IBuffer& source, u32 bytes) {
    // Zero bytes still allocate one, so the driver is given a real array even for an empty source.
    const boost::intrusive_ptr<video::IBuffer> buffer =
        driver.createBuffer(type, BatchBufferUsage, bytes, new u8[bytes ? bytes : 1](), true);
    video::SMapBufferWrite<u8> to(buffer, video::EBMA_WRITE);
    video::SMapBufferRead<u8> from(&source, video::EBRMA_CURRENT);
    if (!buffer || !to || !from)
        return boost::intrusive_ptr<video::IBuffer>();
    std::memcpy(to.get(), from.get(), bytes);
    return buffer;
}

// A one-technique, one-pass renderer of its own for a batch; null when the
// manager refuses it (logged).
boost::intrusive_ptr<video::CMaterial> ownMaterialFor(video::CMaterialRendererManager& manager,
                                                      const SBatchConfig& config) {
    // The shader and light count come from the first pass of the material's current technique, but
    // the render states come from config, so changes made to config before finalize end up in the
    // new renderer.
    const video::CMaterialRenderer& source = *config.material->getMaterialRenderer();
    const u8 technique = config.material->getTechnique();
    const video::SRenderPass& pass = source.getPass(technique, 0);
    const core::stringc name = core::randomString(RendererNameLength);
    u16 id = video::CMaterialRendererManager::InvalidId;
    if (manager.beginMaterialRenderer(name.c_str(), true) && manager.beginTechnique(BatchTechniqueName, true) &&
        manager.addRenderPass(pass.shader, config.passRenderState, &config.materialRenderState)) {
        manager.endTechnique(true, source.getBindedLightCount(technique, 0));
        id = manager.endMaterialRenderer();
    } else if (manager.isCreatingMaterialRenderer()) {
        // A step that failed after the renderer was begun leaves the manager still creating it.
        // Closing it here lets the next batch begin its own; the id stays invalid, so the failure
        // is logged below.
        manager.endMaterialRenderer();
    }
    if (id == video::CMaterialRendererManager::InvalidId || !manager.get(id)) {
        os::Printer::log("Static batch: no renderer could be made for a batch of shader",
                         pass.shader ? pass.shader->getName().c_str() : "", ELL_ERROR);
        return boost::intrusive_ptr<video::CMaterial>();
    }
    // Identity values go in first, and the batch material's own parameters are then copied over
    // them on the instance.
    manager.get(id)->initParametersToIdentity();
    const boost::intrusive_ptr<video::CMaterial> instance = manager.getMaterialInstance(id, false);
    if (instance)
        core::copyMaterialParameters(*instance, *config.material);
    return instance;
}

} // namespace

void SDefaultEndOfBatchCallback::operator()(const video::CAppendMeshBuffer& buffer,
                                            const boost::intrusive_ptr<video::CMaterial>& material) {
    const s32 batch = segmentCallback->currentBatch;
    // Reset before any early return, so that the next segment opens a new batch instead of joining
    // the one just ended.
    segmentCallback->currentBatch = -1;
    if (batch < 0 || !material) {
        os::Printer::log("Static batch: a filled batch buffer had no batch to go to", ELL_ERROR);
        return;
    }
    // Only the used part of the append buffer is copied, which gives the batch geometry of its
    // own, apart from the buffer that was filled.
    const u32 vertexBytes = buffer.getUsedVertexBytes();
    const u32 indexBytes = buffer.getUsedIndexBytes();
    const boost::intrusive_ptr<video::IBuffer> vertices =
        copyOf(*videoDriver, video::EBT_VERTEX, *buffer.getVertexBuffer(), vertexBytes);
    const boost::intrusive_ptr<video::IBuffer> indices =
        copyOf(*videoDriver, video::EBT_INDEX, *buffer.getIndexBuffer(), indexBytes);
    if (!vertices || !indices) {
        os::Printer::log("Static batch: a batch's geometry could not be copied", ELL_ERROR);
        return;
    }
    // Counts are derived from the byte sizes: 600 index bytes at 2 bytes each give 300 indices, or
    // 100 triangles, and 3200 vertex bytes at a stride of 32 give 100 vertices.
    const video::CPrimitiveStream primitives(indices, 0, indexBytes / buffer.getIndexSize(), 0,
                                             vertexBytes / buffer.getVertexStride(), video::EIT_16BIT,
                                             video::EPT_TRIANGLES);
    SBatchConfig& config = configs[static_cast<u32>(batch)];
    // Starting from a default config drops anything recorded earlier under this number;
    // materialRenderState keeps its default here, as only the pass state is taken from the
    // material.
    config = SBatchConfig();
    config.material = material->clone(core::randomString(MaterialNameLength).c_str());
    config.passRenderState = material->getMaterialRenderer()->getPass(material->getTechnique(), 0).state;
    config.meshBuffer = new CMeshBuffer(buffer.allocateConfiguredVertexStreams(vertices), primitives);
}

void SDefaultEndOfBatchCallback::finalize() {
    video::CMaterialRendererManager* manager = videoDriver->getMaterialRendererManager();
    CBatchMesh& mesh = *batchNode->getBatchMesh();
    for (const auto& entry : configs) {
        const SBatchConfig& config = entry.second;
        const boost::intrusive_ptr<video::CMaterial> material =
            manager && config.material ? ownMaterialFor(*manager, config) : boost::intrusive_ptr<video::CMaterial>();
        // If no renderer could be made, the batch falls back to the cloned material and is still
        // set on the mesh.
        mesh.setBuffer(entry.first, config.meshBuffer, material ? material : config.material);
    }
}

} // namespace scene
} // namespace quarn
