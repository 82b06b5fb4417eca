// The one batch baker. The driver asks isCompatible at every material change
// while batching; it compares precomputed hash words first and only then
// pass states and values, so that a run of equal materials costs little.
//
// The baker map outlives the shaders that made its bakers, so the creating
// shader is read only for its layout before the batch renderer exists; after
// that the renderer's own pass (which holds its shader) is the reference.

#include "quarn/video/driver/batching/CGenericBaker.h"

#include "CVertexBakePlan.h"

#include "quarn/core/Printer.h"
#include "quarn/core/coreutil.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/batching/batchUtils.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const char* const BatchTechniqueName = "ZeTechnique";
const s32 BatchRendererNameLength = 20;

struct SLayoutEntry {
    E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType;
    u16 components;
    u16 bytes;
};

// How the append buffer holds an attribute; 0 bytes: not configured.
SLayoutEntry layoutOf(u32 attribute) {
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL ||
        (attribute >= EVA_TANGENT0 && attribute <= EVA_BINORMAL3))
        return SLayoutEntry{EVAVT_FLOAT, 3, 12};
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD15)
        return SLayoutEntry{EVAVT_FLOAT, 2, 8};
    if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1)
        return SLayoutEntry{EVAVT_UBYTE, 4, 4};
    return SLayoutEntry{EVAVT_FLOAT, 0, 0};
}

bool hasTechnique(const CMaterial& material, u8 technique) {
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    return technique < renderer.getTechniqueCount() && renderer.getTechnique(technique).passCount > 0;
}

// The manager of the driver the material's renderer belongs to.
CMaterialRendererManager* managerOf(const CMaterial& material, const IShader* shader) {
    IVideoDriver* driver = dynamic_cast<IVideoDriver*>(material.getMaterialRenderer()->getDriver());
    if (!driver && shader)
        driver = shader->getDriver();
    return driver ? driver->getMaterialRendererManager() : 0;
}

void refreshHash(const CMaterial& material, u8 technique) {
    if (technique < 16 && (material.getHashDirtyMask() & (1u << technique)))
        material.updateHashCode(technique);
}

} // namespace

CGenericBaker::CGenericBaker(const IShader& shader)
    : m_shader(&shader), m_plan(new CVertexBakePlan()), m_rendererId(0xFFFF), m_token(1), m_repeatable(false),
      m_repeatIndexedTriangles(false), m_lane() {
    u8 none[EVA_COUNT];
    std::memset(none, CVertexAttributeMap::None, sizeof(none));
    m_attributeMap = new CVertexAttributeMap(none);
}

CGenericBaker::~CGenericBaker() {
    m_batchMaterial = 0;
    m_attributeMap = 0;
    delete m_plan;
}

IBatchBaker* CGenericBaker::create(const IShader& shader) { return new CGenericBaker(shader); }

const IShader* CGenericBaker::layoutShader() const {
    if (m_batchMaterial) {
        const CMaterialRenderer& renderer = *m_batchMaterial->getMaterialRenderer();
        if (renderer.getTechniqueCount() > 0 && renderer.getTechnique(0).passCount > 0)
            return renderer.getPass(0, 0).shader.get();
    }
    return m_shader;
}

void CGenericBaker::nextToken() {
    m_repeatable = false;
    m_lane.token = 0;
    if (++m_token == 0)
        m_token = 1;
}

void CGenericBaker::configureAppendBuffer(CAppendMeshBuffer& buffer) {
    // The map entries the plan was made with change here.
    nextToken();
    buffer.reset();
    const IShader* shader = layoutShader();
    if (!shader)
        return;
    u8 indices[EVA_COUNT];
    std::memcpy(indices, m_attributeMap->getIndices(), sizeof(indices));
    const SShaderVertexAttributeDef* defs = shader->getVertexAttributeDefinitions();
    u32 offset = 0;
    u32 configured = 0;
    for (u32 i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const u32 attribute = defs[i].attribute;
        if (attribute >= EVA_COUNT)
            continue;
        indices[attribute] = (u8)attribute;
        const SLayoutEntry entry = layoutOf(attribute);
        // An attribute declared twice is laid out once.
        if (entry.bytes == 0 || (configured & (1u << attribute)))
            continue;
        configured |= 1u << attribute;
        buffer.configureStream((u8)attribute, (s32)offset, entry.valueType, entry.components);
        offset += entry.bytes;
    }
    buffer.adjustStride((u16)offset);
    *m_attributeMap = CVertexAttributeMap(indices);
}

bool CGenericBaker::isCompatible(const CMaterial* material, u8 technique) {
    if (!material || !m_batchMaterial || !hasTechnique(*material, technique))
        return false;
    refreshHash(*m_batchMaterial, 0);
    refreshHash(*material, technique);
    if (m_batchMaterial->getHashWord(0) != material->getHashWord(technique))
        return false;
    const CMaterialRenderer::STechnique& mine = m_batchMaterial->getMaterialRenderer()->getTechnique(0);
    const CMaterialRenderer::STechnique& theirs = material->getMaterialRenderer()->getTechnique(technique);
    if (mine.passCount != theirs.passCount)
        return false;
    for (u8 p = 0; p < mine.passCount; ++p)
        if (mine.passes[p].shader != theirs.passes[p].shader || !(mine.passes[p].state == theirs.passes[p].state))
            return false;
    return m_batchMaterial->areParametersEqual(0, mine.passCount, *material, technique);
}

bool CGenericBaker::createBatchRenderer(const CMaterial& material, u8 technique) {
    CMaterialRendererManager* manager = managerOf(material, m_shader);
    if (!manager) {
        os::Printer::log("Batch material needs the material renderer manager of a driver", ELL_ERROR);
        return false;
    }
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    const SRenderPass& first = renderer.getPass(technique, 0);
    const core::stringc name = core::randomString(BatchRendererNameLength);
    u16 id = 0xFFFF;
    if (manager->beginMaterialRenderer(name.c_str(), true) && manager->beginTechnique(BatchTechniqueName, true) &&
        manager->addRenderPass(first.shader, first.state)) {
        manager->endTechnique(true, renderer.getBindedLightCount(technique, 0));
        id = manager->endMaterialRenderer();
    } else if (manager->isCreatingMaterialRenderer()) {
        manager->endMaterialRenderer();
    }
    if (id == 0xFFFF || !manager->get(id)) {
        os::Printer::log("Batch renderer could not be made for shader", first.shader->getName().c_str(), ELL_ERROR);
        return false;
    }
    manager->get(id)->initParametersToIdentity();
    m_rendererId = id;
    m_batchMaterial = manager->getMaterialInstance(id, false);
    return m_batchMaterial != 0;
}

boost::intrusive_ptr<CMaterial> CGenericBaker::getBatchMaterial(const CMaterial& material, u8 technique) {
    if (!hasTechnique(material, technique) || !material.getMaterialRenderer()->getPass(technique, 0).shader) {
        os::Printer::logf(ELL_ERROR, "Batch material asked for technique %u, which has no pass", (u32)technique);
        return boost::intrusive_ptr<CMaterial>();
    }
    if (!m_batchMaterial) {
        if (!createBatchRenderer(material, technique))
            return boost::intrusive_ptr<CMaterial>();
    } else {
        const detail::renderpass::SRenderState& state = material.getMaterialRenderer()->getPass(technique, 0).state;
        CMaterialRenderer& batchRenderer = *m_batchMaterial->getMaterialRenderer();
        if (!(batchRenderer.getPass(0, 0).state == state)) {
            batchRenderer.setRenderState(0, 0, state);
            m_batchMaterial->updateRenderStateHashCode(0);
        }
    }
    initParameters(material, technique);
    return m_batchMaterial;
}

void CGenericBaker::initParameters(const CMaterial& material, u8 technique) {
    if (m_batchMaterial)
        core::copyMaterialParameters(*m_batchMaterial, 0, material, technique);
}

// Inlined into the repeat, where a call would cost as much as the checks.
__attribute__((always_inline)) inline void CGenericBaker::writeIndices(const SBakeJob& job) {
    const s32 delta = (s32)job.dstVertexOffset - (s32)job.vertexStart;
    if (!core::writeMappedTriangleList(*job.srcPrimitives, job.firstPrimitive, job.endPrimitive, *job.dstPrimitives,
                                       job.dstPrimitiveOffset, delta))
        core::overridePrimitiveStream(*job.srcPrimitives, job.firstPrimitive, job.endPrimitive, *job.dstPrimitives,
                                      job.dstPrimitiveOffset, delta);
}

void CGenericBaker::bake(const SBakeJob& job) {
    QUARN_ASSERT(job.driver);
    nextToken();
    writeIndices(job);
    m_repeatable = m_plan->run(job);
    m_repeatIndexedTriangles = core::isIndexedTriangleList(*job.srcPrimitives, job.firstPrimitive, job.endPrimitive);
    armLane(job);
}

// The lane, when the vertices went through the plan's kernel and the
// indices are an indexed triangle list that writeMappedTriangles reads and
// writes in place, both for the buffer state now (nothing was mapped since
// the kernel's run).
void CGenericBaker::armLane(const SBakeJob& job) {
    m_lane.token = 0;
    if (!m_repeatable || !m_repeatIndexedTriangles)
        return;
    const IBuffer& source = *job.srcPrimitives->getIndexBuffer();
    const IBuffer* target = job.dstPrimitives->getIndexBuffer().get();
    const u32 triangles = job.endPrimitive - job.firstPrimitive;
    const u64 triangleBytes = (u64)triangles * 3 * sizeof(u16);
    const u64 sourceBegin = job.srcPrimitives->getOffset() + (u64)job.firstPrimitive * 3 * sizeof(u16);
    const u32 targetOffset = job.dstPrimitives->getOffset();
    if (!target || sourceBegin + triangleBytes > source.getSize() || targetOffset + triangleBytes > target->getSize())
        return;
    const u8* in = static_cast<const u8*>(source.peekCheapestRead());
    u8* out = static_cast<u8*>(target->peekOpenClientMapping());
    u64 vertexEdits = 0;
    if (!in || !out || !m_plan->fillRepeatLane(m_lane, vertexEdits) || vertexEdits != IBuffer::getStateEditCount())
        return;
    m_lane.bufferEdits = vertexEdits;
    m_lane.indexIn = reinterpret_cast<const u16*>(in + sourceBegin);
    m_lane.indexOut = out + targetOffset;
    // writeMappedTriangles's room check as the last triangle offset that
    // passes it.
    m_lane.triangleLimit = (target->getSize() - targetOffset - triangleBytes) / (3 * sizeof(u16));
    m_lane.triangles = triangles;
    m_lane.vertexStart = job.vertexStart;
    m_lane.token = m_token;
}

// What bake does, minus the plan's shape check: the token says no bake or
// layout came since the plan last matched, and the caller that the draw's
// shape is that one's. When the kernel cannot run now (a buffer mapped,
// moved or shrunk), the plan's full run decides as it would in bake. The
// caller comes here when the lane does not hold, which it may again after.
bool CGenericBaker::bakeAgain(const SBakeJob& job, u32 token) {
    if (!m_repeatable || token != m_token)
        return false;
    QUARN_ASSERT(job.driver);
    // The same primitive values: their shape was looked at in bake.
    if (!m_repeatIndexedTriangles ||
        !core::writeMappedTriangles(*job.srcPrimitives, job.firstPrimitive, job.endPrimitive, *job.dstPrimitives,
                                    job.dstPrimitiveOffset, (s32)job.dstVertexOffset - (s32)job.vertexStart))
        writeIndices(job);
    if (!m_plan->runAgain(job))
        m_repeatable = m_plan->run(job);
    armLane(job);
    return true;
}

} // namespace video
} // namespace quarn
