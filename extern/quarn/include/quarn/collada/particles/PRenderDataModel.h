#pragma once

#include "quarn/collada/particles/PRenderData.h"
#include "quarn/collada/particles/PSBakers.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/shader/EShaderParameterType.h"

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <limits>

namespace quarn {
namespace ps {

// The order of the particle sort: far particles (larger keys) first.
template <class P>
struct AlphaSort {
    bool operator()(const P& a, const P& b) const { return a.SortKey > b.SortKey; }
};

// What both render-data variants share, and the handle through which an
// owner sets the billboard orientation of a composed system (found with a
// dynamic_cast on the system, since the orientation fields are the
// context's own).
template <class P>
class PRenderDataModelBase : public virtual IParticleContext<P> {
public:
    // The axes locked by lockAxis, the orientation switches.
    void setAxisLockFlag(u32 index, bool locked) {
        if (index <= 1)
            this->m_lockAxisFlag[index] = locked ? 1 : 0;
    }
    void setAlignToMotion(bool on) { this->m_alignToMotion = on ? 1 : 0; }
    void setAxesInLocalSpace(bool on) { this->m_axesInLocalSpace = on ? 1 : 0; }
    void setLocalSpace(bool on) { this->m_localSpace = on ? 1 : 0; }
    bool alignsToMotion() const { return this->m_alignToMotion != 0; }
    bool axesInLocalSpace() const { return this->m_axesInLocalSpace != 0; }
    bool isLocalSpace() const { return this->m_localSpace != 0; }
    // The bakes' template, the material drawn with, the index buffer.
    virtual scene::CMeshBuffer* getRenderMesh() const = 0;
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    virtual const PRenderData& getPRenderData() const = 0;
};

// The last model of every system: sorts the particles back to front, keeps
// the world box and, on request, bakes one copy of the render mesh per
// particle through the bakers (Color, Normal, Position, TexCoords and
// ShaderParameters, the two families of PSBakers.h).
//
// The render mesh is not owned (the scene node holds it); the material and
// the output index buffer are. The vertices of a bake live in memory the
// owner lends the render streams for the draw (the driver's process
// buffer, or setRenderBuffer).
template <class P, class ShaderParameters, class Color, class Normal, class Position, class TexCoords>
class PRenderDataBillboardModel : public PRenderDataModelBase<P> {
public:
    PRenderDataBillboardModel()
        : m_renderMesh(0), m_diffuseColorId(video::IVideoDriver::INVALID_ID), m_viewMatrix(),
          m_boundingBox(-1, -1, -1, 1, 1, 1), m_ownsBuffer(true), m_renderBuffer(0), m_renderBufferLength(0),
          m_bufferSizeNeeded(0), m_baker(new (__FILE__, __LINE__, "quarn") CParticleSystemBaker()) {
        this->registerPParameter(m_renderMesh, "RenderMesh");
        this->registerPParameter(m_renderMaterial, "RenderMaterial");
        this->registerPParameter(m_viewMatrix, "ViewMatrix");
        this->registerPParameter(m_boundingBox, "BBox");
        this->registerPParameter(m_ownsBuffer, "AllocateBuffer");
        this->registerPParameter(m_renderBuffer, "RenderBuffer");
        this->registerPParameter(m_bufferSizeNeeded, "RBufferSizeNeeded");
        this->registerPParameter(m_outIndexBuffer, "OutIndexBuffer");
    }
    ~PRenderDataBillboardModel() override {
        releaseOwnedBuffer();
        delete m_baker;
    }

    PRenderData* getRenderData(s32) override {
        const video::CVertexStreams* templateStreams = m_renderMesh ? m_renderMesh->getVertexStreams().get() : 0;
        video::CVertexStreams* renderStreams = m_renderData.getVertexStreams().get();
        if (!templateStreams || !renderStreams)
            return &m_renderData;
        m_baker->template bake<Color, Normal, Position, TexCoords, ShaderParameters>(
            *this, *templateStreams, *renderStreams, m_viewMatrix, m_renderMaterial);
        const u32 v = templateStreams->getVertexCount();
        const u32 n = this->getParticleCount();
        const u32 h = m_renderMesh->getPrimitiveStream().getIndexCount();
        // Never more copies than the output indices cover: a system can
        // hold more particles than the buffer was built for.
        const u32 covered = m_outIndexBuffer && h ? m_outIndexBuffer->getSize() / (2u * h) : 0u;
        video::CPrimitiveStream& primitives = m_renderData.getPrimitiveStream();
        renderStreams->setVertexCount(n * v);
        primitives.setIndexCount((n < covered ? n : covered) * h);
        primitives.setVertexStart(0);
        primitives.setVertexEnd(n * v);
        return &m_renderData;
    }

    video::CVertexStreams* getRenderVertexStreams() override {
        video::CVertexStreams* streams = m_renderData.getVertexStreams().get();
        if (streams)
            intrusive_ptr_add_ref(streams);
        return streams;
    }
    u32 getRenderBufferSizeNeeded() const override { return m_bufferSizeNeeded; }

    void setRenderBuffer(void* memory, u32 length) override {
        if (!memory)
            return;
        releaseOwnedBuffer();
        m_renderBuffer = memory;
        m_renderBufferLength = length;
        m_ownsBuffer = false;
        if (video::IBuffer* buffer = firstStreamBuffer())
            buffer->reset(length, memory, false);
    }

    void initPRenderDataModel() override {
        const s32* maxParticles = static_cast<const s32*>(this->getParameter("MaxParticles"));
        if (!m_renderMesh || !m_renderMaterial)
            return;
        m_renderData.setRenderDataInfo(*m_renderMesh);
        video::CPrimitiveStream& primitives = m_renderData.getPrimitiveStream();
        primitives.setIndexType(video::EIT_16BIT);
        primitives.setIndexCount(0);
        primitives.setVertexStart(0);
        primitives.setVertexEnd(0);
        const s32 count = maxParticles && *maxParticles > 0 ? *maxParticles : 0;
        m_bufferSizeNeeded = static_cast<u32>(count) * m_renderData.getPerParticleSize();
        primitives.setIndexBuffer(m_outIndexBuffer);
        const video::CMaterialRenderer* renderer = m_renderMaterial->getMaterialRenderer().get();
        m_diffuseColorId = renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0)
                                    : video::IVideoDriver::INVALID_ID;
    }

    void initPRenderData(u32, u32) override {}

    // Sort keys (squared distance to the viewer), the world box, then the
    // far-to-near sort.
    void applyPRenderData(u32 first, u32 last) override {
        const core::vector3df eye(m_viewMatrix[12], m_viewMatrix[13], m_viewMatrix[14]);
        const f32 m = std::numeric_limits<f32>::max();
        m_boundingBox.MinEdge = core::vector3df(m, m, m);
        m_boundingBox.MaxEdge = core::vector3df(-m, -m, -m);
        P* particles = this->m_particles.data();
        for (u32 i = first; i < last; ++i) {
            P& particle = particles[i];
            particle.SortKey = particle.Position.getDistanceFromSQ(eye);
            const f32 h = particle.Size * 0.5f;
            m_boundingBox.addInternalPoint(particle.Position + core::vector3df(h, h, h));
            m_boundingBox.addInternalPoint(particle.Position - core::vector3df(h, h, h));
        }
        const core::matrix4* world = this->getWorldMatrixPtr();
        if (this->isLocalSpace() && world) {
            const core::vector3df t = world->getTranslation();
            m_boundingBox.MinEdge += t;
            m_boundingBox.MaxEdge += t;
        }
        std::sort(particles + first, particles + last, AlphaSort<P>());
    }

    scene::CMeshBuffer* getRenderMesh() const override { return m_renderMesh; }
    const core::aabbox3df& getBoundingBox() const override { return m_boundingBox; }
    const PRenderData& getPRenderData() const override { return m_renderData; }
    u16 getDiffuseColorId() const { return m_diffuseColorId; }

private:
    video::IBuffer* firstStreamBuffer() const {
        video::CVertexStreams* streams = m_renderData.getVertexStreams().get();
        if (!streams || streams->begin() == streams->end())
            return 0;
        return streams->begin()->getBuffer().get();
    }
    void releaseOwnedBuffer() {
        if (!m_ownsBuffer || !m_renderBuffer)
            return;
        if (video::IBuffer* buffer = firstStreamBuffer())
            buffer->reset(0, 0, false);
        PS_FREE(m_renderBuffer);
        m_renderBuffer = 0;
        m_renderBufferLength = 0;
    }

    scene::CMeshBuffer* m_renderMesh;
    boost::intrusive_ptr<video::CMaterial> m_renderMaterial;
    u16 m_diffuseColorId;
    PRenderData m_renderData;
    core::matrix4 m_viewMatrix;
    core::aabbox3df m_boundingBox;
    bool m_ownsBuffer;
    void* m_renderBuffer;
    u32 m_renderBufferLength;
    u32 m_bufferSizeNeeded;
    CParticleSystemBaker* m_baker;
    boost::intrusive_ptr<video::IBuffer> m_outIndexBuffer;
};

// Camera-facing quads with their colour in the vertices.
template <class P>
using PRenderDataBillboard =
    PRenderDataBillboardModel<P, PSNullShaderParametersBaker, PSBillboardColorBaker<P>, PSBillboardNormalBaker<P>,
                              PSBillboardPositionBaker<P>, PSBillboardTexCoordsBaker<P>>;
// Copies of an arbitrary mesh turned along their motion; colour from the material.
template <class P>
using PRenderDataGeneric =
    PRenderDataBillboardModel<P, PSNullShaderParametersBaker, PSNullColorBaker<P>, PSGenericNormalBaker<P>,
                              PSGenericPositionBaker<P>, PSGenericTexCoordsBaker<P>>;

} // namespace ps
} // namespace quarn
