// What every skin technique shares.
//
// A skin matrix takes a vertex of the source mesh to world space: A x I x B,
// with A the joint node's absolute transformation, I the joint's inverse
// bind matrix and B the skin's bind shape matrix. The joints are found once,
// when the mesh is attached to its scene, and read through pointers to the
// nodes' own matrices afterwards.
//
// The proxy buffer draws the source buffer's streams as they are plus two
// streams over the skin record's influence data (joint index bytes, then the
// weights); that data is wrapped in one vertex buffer per record, kept by the
// file and shared by every proxy of every mesh built from the record.

#include "detail/IColladaSkinTechnique.h"

#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/image/STextureDesc.h"

#include <cfloat>

namespace quarn {
namespace collada {
namespace detail {

core::matrix4 IColladaSkinTechnique::affineProduct(const core::matrix4& a, const core::matrix4& b) {
    core::matrix4 r(core::matrix4::EM4CONST_NOTHING);
    const f32* m = a.pointer();
    const f32* n = b.pointer();
    f32* o = r.pointer();
    for (u32 c = 0; c < 4; ++c) {
        for (u32 row = 0; row < 3; ++row)
            o[4 * c + row] = m[row] * n[4 * c] + m[4 + row] * n[4 * c + 1] + m[8 + row] * n[4 * c + 2] +
                             (c == 3 ? m[12 + row] : 0.0f);
        o[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
    r.setDefinitelyIdentityMatrix(false);
    return r;
}

void IColladaSkinTechnique::preparePtrCache() {
    if (!(m_cache.dirty & SSkinCache::ED_JOINT_POINTERS))
        return;
    const u32 count = m_skin.jointCount();
    m_cache.joints.assign(count, 0);
    bool complete = m_root != 0;
    for (u32 i = 0; i < count && m_root; ++i) {
        const scene::ISceneNode* node = m_root->getSceneNodeFromScopeID(m_skin.jointName(i));
        m_cache.joints[i] = node ? &node->getAbsoluteTransformation() : 0;
        complete = complete && node;
    }
    m_cache.jointsComplete = complete;
    m_cache.dirty &= ~u32(SSkinCache::ED_JOINT_POINTERS);
}

core::matrix4 IColladaSkinTechnique::computeSkinMatrix(u32 joint) const {
    core::matrix4 inverseBind(core::matrix4::EM4CONST_NOTHING), bindShape(core::matrix4::EM4CONST_NOTHING);
    for (u32 k = 0; k < 16; ++k) {
        inverseBind[k] = m_skin.inverseBindMatrix(joint, k);
        bindShape[k] = m_skin.bindShapeMatrix(k);
    }
    inverseBind.setDefinitelyIdentityMatrix(false);
    bindShape.setDefinitelyIdentityMatrix(false);
    const core::matrix4* absolute = joint < m_cache.joints.size() ? m_cache.joints[joint] : 0;
    const core::matrix4 jointSpace =
        !absolute || absolute->getDefinitelyIdentityMatrix() ? inverseBind : affineProduct(*absolute, inverseBind);
    return affineProduct(jointSpace, bindShape);
}

void IColladaSkinTechnique::prepareSkinMatrices() {
    if (!(m_cache.dirty & SSkinCache::ED_SKIN_MATRICES))
        return;
    preparePtrCache();
    const u32 count = m_skin.jointCount();
    m_cache.skinMatrices.resize(count);
    if (m_cache.jointsComplete)
        for (u32 i = 0; i < count; ++i)
            m_cache.skinMatrices[i] = computeSkinMatrix(i);
    m_cache.dirty &= ~u32(SSkinCache::ED_SKIN_MATRICES);
}

core::vector4df IColladaSkinTechnique::getWeightMask() const {
    const u32 n = m_skin.influencesPerVertex();
    return core::vector4df(n > 0 ? 1.0f : 0.0f, n > 1 ? 1.0f : 0.0f, n > 2 ? 1.0f : 0.0f, n > 3 ? 1.0f : 0.0f);
}

core::aabbox3df IColladaSkinTechnique::computeBoundingBox() {
    preparePtrCache();
    core::aabbox3df box(core::vector3df(FLT_MAX, FLT_MAX, FLT_MAX), core::vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    // The joint count is kept in a byte here, as the file's joint indices are.
    const u32 count = m_cache.jointsComplete ? u32(u8(m_cache.joints.size())) : 0;
    for (u32 i = 0; i < count; ++i) {
        const core::matrix4& absolute = *m_cache.joints[i];
        if (!m_skin.hasJointBoxes()) {
            box.addInternalPoint(absolute.getTranslation());
            continue;
        }
        core::vector3df low(m_skin.jointBox(i, 0), m_skin.jointBox(i, 1), m_skin.jointBox(i, 2));
        core::vector3df high(m_skin.jointBox(i, 3), m_skin.jointBox(i, 4), m_skin.jointBox(i, 5));
        if (!absolute.getDefinitelyIdentityMatrix()) {
            // Only the two stored corners are moved, not all eight.
            core::vector3df a, b;
            absolute.transformVect(a, low);
            absolute.transformVect(b, high);
            low.set(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z));
            high.set(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z));
        }
        box.addInternalPoint(low);
        box.addInternalPoint(high);
    }
    m_cache.dirty &= ~u32(SSkinCache::ED_BOUNDING_BOX);
    return box;
}

scene::CMeshBuffer& IColladaSkinTechnique::initProxyBuffer(const scene::CMeshBuffer& source, SSkinBuffer& buffer,
                                                           video::IVideoDriver* driver) {
    const video::CVertexStreams& sourceStreams = *source.getVertexStreams();
    if (!buffer.proxy) {
        const boost::intrusive_ptr<video::CVertexStreams> streams =
            video::CVertexStreams::allocate(sourceStreams.getAttributeMask() | SkinAttributes);
        buffer.proxy = new scene::CMeshBuffer(streams, source.getPrimitiveStream());
        buffer.proxy->setFlag(scene::CMeshBuffer::FLAG_APPENDED);
        const video::SVertexStream* indices = streams->getStream(video::EVA_SKIN_INDICES);
        buffer.skinIndexStream = static_cast<u8>(indices - streams->begin());
    }
    video::CVertexStreams& streams = *buffer.proxy->getVertexStreams();
    buffer.proxy->getPrimitiveStream() = source.getPrimitiveStream();

    // Texture-coordinate transforms and their flags follow the source; the
    // position's stays the proxy's own.
    u16 flags = streams.getFlags();
    const u8 transforms = std::min(streams.getTextureCoordTransformCount(), sourceStreams.getTextureCoordTransformCount());
    for (u32 i = 0; i < transforms && i < 4; ++i) {
        const u16 bit = static_cast<u16>(video::CVertexStreams::EF_QUANTIZED_TEXCOORD0 << i);
        if (sourceStreams.getFlags() & bit) {
            streams.getTransforms()[i + 1] = sourceStreams.getTransforms()[i + 1];
            flags |= bit;
        } else {
            flags &= static_cast<u16>(~bit);
        }
    }
    streams.setFlags(flags);
    streams.setVertexCount(sourceStreams.getVertexCount());
    streams.setStreams(sourceStreams, ~SkinAttributes, 0, false);

    // The influences of every vertex the source buffer draws.
    const u32 size = m_skin.influenceSize();
    const u32 vertices = std::max(sourceStreams.getVertexCount(), source.getPrimitiveStream().getVertexEnd());
    if (m_influenceSlot && driver && (!*m_influenceSlot || (*m_influenceSlot)->getSize() < vertices * size)) {
        const SRecord data = m_skin.pointer(128, vertices * size);
        *m_influenceSlot = driver->createBuffer(video::EBT_VERTEX,
                                                static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY),
                                                vertices * size, const_cast<u8*>(data.data), false);
    }
    const boost::intrusive_ptr<video::IBuffer> influences =
        m_influenceSlot ? *m_influenceSlot : boost::intrusive_ptr<video::IBuffer>();
    video::SVertexStream* indexStream = streams.begin() + buffer.skinIndexStream;
    indexStream->set(influences, 0, video::EVAVT_UBYTE, 4, static_cast<u16>(size));
    streams.updateStates(false);
    (indexStream - 1)->set(influences, 4, video::EVAVT_FLOAT, static_cast<u16>(m_skin.influencesPerVertex()),
                           static_cast<u16>(size));
    streams.updateStates(false);
    return *buffer.proxy;
}

void IColladaSkinTechnique::useStaticInfluences() {
    video::IBuffer* buffer = m_influenceSlot ? m_influenceSlot->get() : 0;
    if (buffer && buffer->getUsage() != video::EBU_STATIC)
        buffer->changeUsage(video::EBU_STATIC);
}

u32 IColladaSkinTechnique::getProcessMask(const SSkinBuffer& buffer) {
    if (!buffer.material || !buffer.material->getMaterialRenderer())
        return SkinnedAttributes;
    const video::CMaterialRenderer::STechnique& technique =
        buffer.material->getMaterialRenderer()->getTechnique(buffer.material->getTechnique());
    const video::IShader* shader = technique.passCount ? technique.passes[0].shader.get() : 0;
    return shader ? SkinnedAttributes & shader->getVertexAttributeMask() : SkinnedAttributes;
}

} // namespace detail
} // namespace collada
} // namespace quarn
