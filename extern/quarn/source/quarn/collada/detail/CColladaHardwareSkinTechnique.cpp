// The shader skin techniques. Which one a buffer uses is decided only by
// what the material technique's shaders declare (tried in the order
// texture, matrix, dual quaternion by the mesh): there is no joint limit or
// driver test. A shader takes as many joints as its parameter's array size;
// the material refuses elements past it, so those joints are not uploaded.
//
// Parameter ids are looked up once per renderer (matrix) or per material
// technique hash (the other two) and kept.

#include "detail/CColladaHardwareSkinTechnique.h"

#include "quarn/core/quaternion.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/image/ETextureSampling.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cmath>

namespace quarn {
namespace collada {
namespace detail {

namespace {

// The start argument lets a caller continue past an id it already has, which is how a second
// parameter of the same type is found. Only vertex stage parameters are searched.
u16 find(const video::IShader& shader, video::E_SHADER_PARAMETER_TYPE type, u16 start = 0) {
    return shader.getParameterID(type, video::ESS_VERTEX, start);
}

bool has(const video::IShader& shader, video::E_SHADER_PARAMETER_TYPE type) {
    return find(shader, type) != CColladaHardwareSkinTechnique::NoParameter;
}

} // namespace

// Looks at pass 0 alone and returns null when the technique has no passes or that pass has no
// shader. The pointer is borrowed, so the technique must stay alive while it is used.
const video::IShader* CColladaHardwareSkinTechnique::firstShader(const video::CMaterialRenderer::STechnique& technique) {
    return technique.passCount && technique.passes ? technique.passes[0].shader.get() : 0;
}

// The attribute masks of all passes are merged before the test, so the bits of SkinAttributes may
// come from different passes. Passes without a shader add nothing, and a technique with no passes
// ends with mask 0.
bool CColladaHardwareSkinTechnique::readsSkinAttributes(const video::CMaterialRenderer::STechnique& technique) {
    u32 mask = 0;
    for (u8 p = 0; p < technique.passCount; ++p)
        if (const video::IShader* shader = technique.passes[p].shader.get())
            mask |= shader->getVertexAttributeMask();
    return (mask & SkinAttributes) == SkinAttributes;
}

// Not a pure query: when the rule accepts the technique, the influences are switched to static
// usage as a side effect. A refusal leaves them untouched.
bool CColladaHardwareSkinTechnique::checkAvailability(const video::CMaterialRenderer::STechnique& technique) {
    if (!checkAvailabilityRule(technique))
        return false;
    useStaticInfluences();
    return true;
}

bool CColladaHardwareSkinTechnique::init(SSkinBuffer& buffer, const scene::CMeshBuffer& source,
                                         video::IVideoDriver* driver, bool) {
    initProxyBuffer(source, buffer, driver);
    useStaticInfluences();
    return false;
}

// Parameters are written on step 1 only, through the skin() of the derived technique. Other steps
// change nothing, and the return value is the same for every step.
u32 CColladaHardwareSkinTechnique::onPrepareBufferForRendering(u32 step, video::IVideoDriver*, SSkinBuffer& buffer,
                                                               const scene::CMeshBuffer& source) {
    if (step == 1)
        skin(buffer, source);
    return 16;
}

void CColladaHardwareSkinTechnique::setWeightMask(video::CMaterial& material, u16 id) const {
    if (id != NoParameter)
        material.setParameter(id, 0, getWeightMask());
}

// The material must have a renderer, because it is dereferenced on a miss; the skin() methods test
// this first. Ids are not looked up again for a known key, and an absent parameter is remembered
// as NoParameter too. The key must therefore stand for one fixed parameter layout. The returned
// reference survives later insertions, since std::map does not move its elements.
const CColladaHardwareSkinTechnique::SHardwareData& CColladaHardwareSkinTechnique::parametersFor(
    const video::CMaterial& material, u32 key) {
    std::map<u32, SHardwareData>::iterator found = m_parameters.find(key);
    if (found == m_parameters.end()) {
        const video::CMaterialRenderer& renderer = *material.getMaterialRenderer();
        SHardwareData ids;
        findParameters(renderer, ids);
        ids.weightMask = renderer.getParameterID(video::ESPT_WEIGHT_MASK);
        found = m_parameters.insert(std::make_pair(key, ids)).first;
    }
    return found->second;
}

// Matrices.

bool CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique) {
    const video::IShader* shader = firstShader(technique);
    return shader && has(*shader, video::ESPT_BONE_MATRICES) && readsSkinAttributes(technique);
}

void CColladaHardwareMatrixSkinTechnique::findParameters(const video::CMaterialRenderer& renderer,
                                                         SHardwareData& ids) const {
    ids.first = renderer.getParameterID(video::ESPT_BONE_MATRICES);
}

// The cache is refreshed before the material is tested, so jointsComplete is read in its current
// state. With incomplete joints no parameter is written and the material keeps its earlier values.
// Array element i belongs to joint i.
void CColladaHardwareMatrixSkinTechnique::skin(SSkinBuffer& buffer, const scene::CMeshBuffer&) {
    prepareCache();
    video::CMaterial* material = buffer.material.get();
    if (!material || !material->getMaterialRenderer() || !m_cache.jointsComplete)
        return;
    const SHardwareData& ids = parametersFor(*material, material->getMaterialRenderer()->getID());
    for (u32 i = 0; i < m_cache.skinMatrices.size(); ++i)
        material->setParameter(ids.first, i, m_cache.skinMatrices[i]);
    setWeightMask(*material, ids.weightMask);
}

// Dual quaternions.

bool CColladaHardwareQuatSkinTechnique::checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique) {
    const video::IShader* shader = firstShader(technique);
    if (!shader || !readsSkinAttributes(technique))
        return false;
    const u16 a = find(*shader, video::ESPT_BONE_QUATERNIONS);
    // The test of a matters because NoParameter + 1 wraps to 0 in a u16, and the second search
    // would then start again from the beginning.
    const u16 b = a == NoParameter ? NoParameter : find(*shader, video::ESPT_BONE_QUATERNIONS, u16(a + 1));
    if (b == NoParameter)
        return false;
    const video::SShaderParameterDef* definitions = shader->getParameterDefinitions(video::ESS_VERTEX);
    const u8 first = definitions[a].subId, second = definitions[b].subId;
    // The two arrays may be declared in either order, but one must have sub-id 0 and the other 1.
    // Two arrays with the same sub-id are refused, since real and dual parts could not be told
    // apart.
    return (first == 0 && second == 1) || (first == 1 && second == 0);
}

SDualQuaternion CColladaHardwareQuatSkinTechnique::toDualQuaternion(const core::matrix4& m) {
    core::quaternion q;
    q = m;
    const core::vector3df t = m.getTranslation();
    SDualQuaternion d;
    d.real[0] = q.X;
    d.real[1] = q.Y;
    d.real[2] = q.Z;
    d.real[3] = q.W;
    // The dual part is half the product of the translation, taken as a quaternion with W = 0, and
    // the rotation q. With no rotation, q = (0, 0, 0, 1), a translation of (2, 4, 6) gives dual =
    // (1, 2, 3, 0).
    d.dual[0] = 0.5f * (q.W * t.X + t.Y * q.Z - t.Z * q.Y);
    d.dual[1] = 0.5f * (q.W * t.Y + t.Z * q.X - t.X * q.Z);
    d.dual[2] = 0.5f * (q.W * t.Z + t.X * q.Y - t.Y * q.X);
    d.dual[3] = -0.5f * (t.X * q.X + t.Y * q.Y + t.Z * q.Z);
    return d;
}

// Converts each joint's skin matrix once per change: the work is skipped until the
// ED_DUAL_QUATERNIONS bit is set again. Only that bit is cleared at the end, so the other cached
// forms keep their own state.
void CColladaHardwareQuatSkinTechnique::prepareCache() {
    if (!(m_cache.dirty & SSkinCache::ED_DUAL_QUATERNIONS))
        return;
    preparePtrCache();
    const u32 count = m_skin.jointCount();
    m_cache.dualQuaternions.resize(count);
    if (m_cache.jointsComplete)
        for (u32 i = 0; i < count; ++i)
            m_cache.dualQuaternions[i] = toDualQuaternion(computeSkinMatrix(i));
    m_cache.dirty &= ~u32(SSkinCache::ED_DUAL_QUATERNIONS);
}

// The ids are looked up in the renderer here, not taken from the shader that the availability
// check examined. If a has sub-id 1 and b has sub-id 0, first becomes b and second becomes a, so
// skin() need not know the declaration order.
void CColladaHardwareQuatSkinTechnique::findParameters(const video::CMaterialRenderer& renderer,
                                                       SHardwareData& ids) const {
    const u16 a = renderer.getParameterID(video::ESPT_BONE_QUATERNIONS);
    const u16 b = a == NoParameter ? NoParameter : renderer.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(a + 1));
    const video::SShaderParameterDef* da = renderer.getParameterDef(a);
    const video::SShaderParameterDef* db = renderer.getParameterDef(b);
    // Slot 0 takes the real parts, slot 1 the dual parts, by sub-id.
    if (da && da->subId <= 1)
        (da->subId == 0 ? ids.first : ids.second) = a;
    if (db && db->subId <= 1)
        (db->subId == 0 ? ids.first : ids.second) = b;
}

// Both halves of joint i go to element i of their own arrays, in X, Y, Z, W order. The shader has
// to read the same index from both.
void CColladaHardwareQuatSkinTechnique::skin(SSkinBuffer& buffer, const scene::CMeshBuffer&) {
    prepareCache();
    video::CMaterial* material = buffer.material.get();
    if (!material || !material->getMaterialRenderer() || !m_cache.jointsComplete)
        return;
    const SHardwareData& ids = parametersFor(*material, material->getHashCode());
    for (u32 i = 0; i < m_cache.dualQuaternions.size(); ++i) {
        const SDualQuaternion& d = m_cache.dualQuaternions[i];
        material->setParameter(ids.first, i, core::vector4df(d.real[0], d.real[1], d.real[2], d.real[3]));
        material->setParameter(ids.second, i, core::vector4df(d.dual[0], d.dual[1], d.dual[2], d.dual[3]));
    }
    setWeightMask(*material, ids.weightMask);
}

// Bone texture.

bool CColladaHardwareTextureSkinTechnique::checkAvailabilityStatic(
    const video::CMaterialRenderer::STechnique& technique) {
    const video::IShader* shader = firstShader(technique);
    return shader && has(*shader, video::ESPT_BONE_TEXTURE) && has(*shader, video::ESPT_BONE_TEXTURE_PARAMS) &&
           readsSkinAttributes(technique);
}

// Without anyWidth, 5 joints need 20 texels and get a width of 32, while 4 joints need 16 and get
// exactly 16. Zero joints give 0 in both modes.
u32 CColladaHardwareTextureSkinTechnique::getTextureWidth(u32 joints, bool anyWidth) {
    const u32 texels = 4 * joints;
    if (anyWidth || texels == 0)
        return texels;
    u32 width = 1;
    while (width < texels)
        width <<= 1;
    return width;
}

bool CColladaHardwareTextureSkinTechnique::init(SSkinBuffer& buffer, const scene::CMeshBuffer& source,
                                                video::IVideoDriver* driver, bool perDraw) {
    // Kept because prepareCache() receives no driver. The pointer is not owned, and until it is
    // set prepareCache() returns without making a texture.
    m_driver = driver;
    return CColladaHardwareSkinTechnique::init(buffer, source, driver, perDraw);
}

// The dirty bit is cleared only after a finished upload. Each early return leaves it set, so the
// next call tries again.
void CColladaHardwareTextureSkinTechnique::prepareCache() {
    if (!(m_cache.dirty & SSkinCache::ED_BONE_TEXTURE))
        return;
    preparePtrCache();
    const u32 joints = m_skin.jointCount();
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : 0;
    if (!textures || !m_cache.jointsComplete || joints == 0)
        return;
    // A texture is replaced only when it is too narrow: one of 16 texels holds 4 joints, and a
    // fifth needs 20. A wider one is kept, with its unused texels left unwritten. The local
    // reference keeps the old texture alive after the member is cleared, until removeTexture() has
    // returned.
    if (m_cache.boneTexture && m_cache.boneTexture->getWidth() < 4 * joints) {
        const boost::intrusive_ptr<video::ITexture> old = m_cache.boneTexture;
        m_cache.boneTexture = 0;
        textures->removeTexture(old.get());
    }
    if (!m_cache.boneTexture) {
        // Joint rows are read texel by texel: no mip-maps, no filtering.
        const bool mipMaps = m_driver->getOption(video::IVideoDriver::EO_FORCE_MIPMAPS);
        // The option belongs to the driver and affects other textures, so it is switched off only
        // around this creation and put back only if it was on. Restoring it before the null test
        // covers a failed creation as well.
        if (mipMaps)
            m_driver->setOption(video::IVideoDriver::EO_FORCE_MIPMAPS, false);
        const u32 width = getTextureWidth(joints, m_driver->queryFeature(video::EVDF_TEXTURE_NPOT));
        m_cache.boneTexture =
            textures->addTexture(core::dimension2di(s32(width), 1), "TextureSkin", video::EPF_RGBA32F, false);
        if (mipMaps)
            m_driver->setOption(video::IVideoDriver::EO_FORCE_MIPMAPS, true);
        if (!m_cache.boneTexture)
            return;
        m_cache.boneTexture->setMinFilter(video::ETFT_NEAREST);
        m_cache.boneTexture->setMagFilter(video::ETFT_NEAREST);
        // The step from one texel to the next in normalised coordinates, taken from the real width
        // and not from the joint count. A width of 32 gives 0.03125.
        m_texelSize = 1.0f / f32(width);
    }
    f32* texels = static_cast<f32*>(m_cache.boneTexture->map(video::EBMA_WRITE));
    if (!texels)
        return;
    // Each joint fills 16 floats, or four texels, and the matrix is transposed on the way: texel
    // row takes m[row], m[4 + row], m[8 + row] and m[12 + row]. For joint 2, row 1, k 3, float 39
    // receives m[13].
    for (u32 i = 0; i < joints; ++i) {
        const core::matrix4 matrix = computeSkinMatrix(i);
        const f32* m = matrix.pointer();
        for (u32 row = 0; row < 4; ++row)
            for (u32 k = 0; k < 4; ++k)
                texels[16 * i + 4 * row + k] = m[4 * k + row];
    }
    m_cache.boneTexture->unmap();
    m_cache.dirty &= ~u32(SSkinCache::ED_BONE_TEXTURE);
}

void CColladaHardwareTextureSkinTechnique::findParameters(const video::CMaterialRenderer& renderer,
                                                          SHardwareData& ids) const {
    ids.first = renderer.getParameterID(video::ESPT_BONE_TEXTURE);
    ids.second = renderer.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS);
}

// The texture itself is the condition here: without one nothing is written. When prepareCache()
// returns early, a texture still held from an earlier upload is bound with its previous contents.
void CColladaHardwareTextureSkinTechnique::skin(SSkinBuffer& buffer, const scene::CMeshBuffer&) {
    prepareCache();
    video::CMaterial* material = buffer.material.get();
    if (!material || !material->getMaterialRenderer() || !m_cache.boneTexture)
        return;
    const SHardwareData& ids = parametersFor(*material, material->getHashCode());
    material->setParameter(ids.first, 0, m_cache.boneTexture);
    material->setParameter(ids.second, 0, m_texelSize);
    setWeightMask(*material, ids.weightMask);
}

} // namespace detail
} // namespace collada
} // namespace quarn
