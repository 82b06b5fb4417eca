/*
 * Draws the scene through a full-screen effect by way of two offscreen textures. PreDraw redirects
 * rendering into the first target, the caller draws the scene, and PostDraw returns to the
 * previous target and draws a quad textured with that scene using the active effect's material. In
 * the two-pass form PostDraw(true) draws into the second target instead, and PostDraw_2 must
 * follow to leave it and copy the result out. Both targets share one depth buffer, and both quads
 * take their corners from the same screen and texture rectangles. Effects whose material could not
 * be made stay in the table and draw nothing, so a lookup by effect number always finds an object.
 */
#include "Gamestates/Level/PostEffects.h"

#include "Application/Log/CGameLog.h"
#include "Application/PlatformServices.h"
#include "Quarn/CCustomColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/core/SColor.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/IMultipleRenderTarget.h"
#include "quarn/video/driver/IRenderBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cstring>

using namespace quarn;

// Shared by all instances and overwritten by the constructor; 512 is the size at a device scale of
// 1.
int PostEffects::k_textureSize = 512;
// Stays at zero until a constructor finds a current render target or OnResize is called.
core::dimension2di PostEffects::k_screenSize(0, 0);

namespace {

// Indexed by effect number, so the order has to follow EPostEffects. A name used twice gives each
// of its entries its own material, which lets them read different textures.
const char* const kEffectNames[EPE_COUNT] = {"Null",         "Photo",      "Bloom",      "BloomHD",
                                             "Filter",       "Flash",      "Lens",       "DepthOfField",
                                             "RadialBlur",   "ShockWave",  "Null"};
const char* const kColourNames[2] = {"MRTColorTarget", "MRTColorTarget_2"};
const char* const kEffectFile = "PostEffect.bdae";
const char* const kLensTexture = "sphere_normal.tga";

// Five floats of 4 bytes: three for the position, then two for the texture coordinates from byte
// 12.
const u32 kVertexStride = 20;
const u32 kQuadBytes = 4 * kVertexStride;
// Driver option 16: mip maps forced on every new texture.
const u32 kForceMipMaps = 16;
// Bits for clearBuffers, kept apart because the two passes clear different buffers.
const s32 kClearColour = 1;
const s32 kClearDepth = 2;

// Copied byte for byte into the vertex buffer, so the order of its fields is the layout that
// makeQuad describes to the streams.
struct SQuadVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(SQuadVertex) == kVertexStride, "one quad vertex as its streams read it");

// The caller owns the result. The concrete type returned for an effect number is relied on by the
// static casts to the radial blur and shock wave parameters, so the two must change together.
PostEffects::EffectParam* makeEffectParam(int effect, video::IVideoDriver* driver) {
    switch (effect) {
    case EPE_PHOTO:
        return new PostEffects::EffectParamPhoto;
    case EPE_BLOOM:
        return new PostEffects::EffectParamBloom;
    case EPE_BLOOM_HD:
        return new PostEffects::EffectParamBloomHD;
    case EPE_FILTER:
        return new PostEffects::EffectParamFilter;
    case EPE_FLASH:
        return new PostEffects::EffectParamFlash;
    case EPE_LENS:
        return new PostEffects::EffectParamLens(driver);
    case EPE_DEPTH_OF_FIELD:
        return new PostEffects::EffectParamDepthOfField;
    case EPE_RADIAL_BLUR:
        return new PostEffects::EffectParamRadialBlur;
    case EPE_SHOCK_WAVE:
        return new PostEffects::EffectParamShockWave;
    // Covers the effects without parameters, among them the plain copy used by the second pass.
    default:
        return new PostEffects::EffectParamNull;
    }
}

void setFilters(const boost::intrusive_ptr<video::ITexture>& texture, video::E_TEXTURE_FILTER_TYPE filter) {
    if (!texture)
        return;
    texture->setMinFilter(filter);
    texture->setMagFilter(filter);
}

} // namespace

// Effect parameters.

PostEffects::EffectParam::~EffectParam() = default;

// Has to run before any idOf call, because the ids are looked up through this material. The
// derived Init methods therefore call it first.
void PostEffects::EffectParam::Init(const boost::intrusive_ptr<video::CMaterial>& material) { m_material = material; }

// Gives 0xFFFF when there is no material or no renderer, the same value that set and the
// constructor treat as "no such parameter".
u16 PostEffects::EffectParam::idOf(const char* name) const {
    const video::CMaterialRenderer* renderer = m_material ? m_material->getMaterialRenderer().get() : 0;
    return renderer ? renderer->getParameterID(name, 0) : u16(0xFFFF);
}

template <class T>
void PostEffects::EffectParam::set(u16 id, const T& value) const {
    // Skipping unknown ids lets the Apply methods send their values without checks, even for an
    // effect that has no material.
    if (m_material && id != 0xFFFF)
        m_material->setParameter(id, 0, value);
}

// Like the other Init methods, it looks the ids up once and puts the tunable fields at their
// defaults, so calling it again discards changed values.
void PostEffects::EffectParamPhoto::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_offsetX = idOf("offsetX");
    m_offsetY = idOf("offsetY");
    offsetX = 0.004f;
    offsetY = 0.005f;
}

// Copies the fields into the material. Changing a field has no effect on the picture until the
// next Apply, which PostDraw calls for the active effect.
void PostEffects::EffectParamPhoto::Apply() {
    set(m_offsetX, offsetX);
    set(m_offsetY, offsetY);
}

void PostEffects::EffectParamBloom::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_blurOffsetX = idOf("blurOffsetX");
    m_blurOffsetY = idOf("blurOffsetY");
    m_threshold = idOf("threshold");
    m_bloomFactor = idOf("bloomFactor");
    m_origFactor = idOf("origFactor");
    blurOffsetX = 0.008f;
    blurOffsetY = 0.01f;
    threshold = core::vector4df(0.6f, 0.5f, 0.4f, 0.f);
    bloomFactor = core::vector4df(0.5f, 0.5f, 0.5f, 1.f);
    origFactor = core::vector4df(1.f, 1.f, 1.f, 1.f);
}

void PostEffects::EffectParamBloom::Apply() {
    set(m_blurOffsetX, blurOffsetX);
    set(m_blurOffsetY, blurOffsetY);
    set(m_threshold, threshold);
    set(m_bloomFactor, bloomFactor);
    set(m_origFactor, origFactor);
}

void PostEffects::EffectParamBloomHD::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    // The base call resolves the ids and sets all defaults; the lines after it halve the blur
    // offsets, from 0.008 and 0.01. They must come second or they would be overwritten.
    EffectParamBloom::Init(material);
    blurOffsetX = 0.004f;
    blurOffsetY = 0.005f;
}

void PostEffects::EffectParamFilter::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_offsetX = idOf("offsetX");
    m_offsetY = idOf("offsetY");
    m_offset = idOf("offset");
    // The three rows are separate parameters of the effect, held in an array so that Apply can
    // loop over them.
    m_weights[0] = idOf("weight0");
    m_weights[1] = idOf("weight1");
    m_weights[2] = idOf("weight2");
    offsetX = 0.008f;
    offsetY = 0.01f;
    offset = 0.f;
    weightScale = 1.f;
    weights[0] = core::vector3df(0, 0, 0);
    // With the other two rows zero, the single 1 in the middle makes this the neutral set of
    // weights: only the centre value counts.
    weights[1] = core::vector3df(0, 1, 0);
    weights[2] = core::vector3df(0, 0, 0);
}

void PostEffects::EffectParamFilter::Apply() {
    set(m_offsetX, offsetX);
    set(m_offsetY, offsetY);
    set(m_offset, offset);
    // The scale has no parameter of its own; it is multiplied into the rows on the way out and the
    // stored weights stay unscaled. At 0.5 the default middle row is sent as (0, 0.5, 0).
    for (int row = 0; row < 3; ++row)
        set(m_weights[row], weights[row] * weightScale);
}

void PostEffects::EffectParamFlash::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_threshold = idOf("threshold");
    m_blurOffsetX = idOf("blurOffsetX");
    m_blurOffsetY = idOf("blurOffsetY");
    threshold = core::vector4df(0, 0, 0, 0);
    blurOffsetX = 0.004f;
    blurOffsetY = 0.005f;
}

void PostEffects::EffectParamFlash::Apply() {
    set(m_threshold, threshold);
    set(m_blurOffsetX, blurOffsetX);
    set(m_blurOffsetY, blurOffsetY);
    // Applying the flash changes what it answers about needing the buffer, which is why PostDraw
    // goes by m_pushed and does not ask again.
    m_applied = true;
}

void PostEffects::EffectParamLens::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_scale = idOf("scale");
    m_uvScale = idOf("uvScale");
    m_offsetX = idOf("offsetX");
    m_offsetY = idOf("offsetY");
    scale = -0.25f;
    uvScale = 1.f;
    offsetX = 0.03125f;
    offsetY = 0.1875f;
    // The driver was handed over at construction because the material alone gives no way here to
    // load a texture.
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : 0;
    const boost::intrusive_ptr<video::ITexture> lens =
        textures ? textures->getTexture(kLensTexture) : boost::intrusive_ptr<video::ITexture>();
    // If the texture cannot be had, texture1 is left unset and the rest of the effect is still set
    // up.
    if (lens) {
        setFilters(lens, video::ETFT_LINEAR);
        // Clamping keeps lookups beyond the edge from wrapping round to the opposite side of the
        // lens.
        lens->setWrapS(video::ETC_CLAMP_TO_EDGE);
        lens->setWrapT(video::ETC_CLAMP_TO_EDGE);
        set(idOf("texture1"), lens);
    }
}

void PostEffects::EffectParamLens::Apply() {
    set(m_scale, scale);
    set(m_uvScale, uvScale);
    set(m_offsetX, offsetX);
    set(m_offsetY, offsetY);
}

// Both values are single floats resent by each Apply; the scene texture itself is bound once, by
// the constructor.
void PostEffects::EffectParamDepthOfField::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_scale = idOf("scale");
    m_focus = idOf("focus");
    scale = 0.004f;
    focus = 1.f;
}

void PostEffects::EffectParamDepthOfField::Apply() {
    set(m_scale, scale);
    set(m_focus, focus);
}

// The centre gets no default here. It depends on the quad's texture coordinates, so the
// constructor and OnResize fill it in from m_uvCenter.
void PostEffects::EffectParamRadialBlur::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_blurWidth = idOf("blurwidth");
    m_radiusSQ = idOf("radiusSQ");
    m_center = idOf("center");
    m_factorX = idOf("factorX");
    m_factorY = idOf("factorY");
    blurWidth = -0.0001f;
    radiusSQ = 1.f;
    factorX = 1.f;
    factorY = 1.f;
}

void PostEffects::EffectParamRadialBlur::Apply() {
    set(m_blurWidth, blurWidth);
    set(m_radiusSQ, radiusSQ);
    set(m_center, center);
    set(m_factorX, factorX);
    set(m_factorY, factorY);
}

void PostEffects::EffectParamShockWave::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    EffectParam::Init(material);
    m_timeFactor = idOf("timeFactor");
    m_shockParams = idOf("shockParams");
    m_center = idOf("center");
    // Nothing here advances the time factor; whoever runs the shock wave has to change the field
    // between frames.
    timeFactor = 0.f;
    shockParams = core::vector3df(10.f, 0.8f, 0.1f);
}

void PostEffects::EffectParamShockWave::Apply() {
    set(m_timeFactor, timeFactor);
    set(m_shockParams, shockParams);
    set(m_center, center);
}

// The stage.

PostEffects::PostEffects(scene::CSceneManager* manager)
    : m_manager(manager), m_driver(manager ? manager->getVideoDriver() : 0), m_active(EPE_NULL), m_effects(),
      m_screenRect(), m_textureRect(), m_uvCenter(0, 0), m_pushed(false) {
    // Must be set before the depth buffer and the textures are made, since both take their size
    // from it. A device scale of 2 gives 1024 by 1024.
    k_textureSize = int(GetDeviceScaleFactor() * 512.f);
    // Without a current target the size keeps its previous value, and OnResize can supply it
    // later.
    if (m_driver && m_driver->getCurrentRenderTarget())
        k_screenSize = m_driver->getCurrentRenderTarget()->getSize();
    // The option is switched off while the targets are created, because it would force mip maps on
    // them too, and is put back at the end of the constructor.
    const bool forcedMipMaps = m_driver && m_driver->getOption(kForceMipMaps);
    if (m_driver)
        m_driver->setOption(kForceMipMaps, false);

    // Created before the targets, as makeTarget attaches it to both of them.
    m_depth = m_driver ? m_driver->createRenderBuffer(core::dimension2di(k_textureSize, k_textureSize),
                                                      video::EPF_DEPTH16)
                       : boost::intrusive_ptr<video::IRenderBuffer>();
    makeTarget(0, kColourNames[0]);
    makeTarget(1, kColourNames[1]);

    // The left and top edges stay 0 from the initializer list, so only right and bottom are filled
    // in.
    m_screenRect[2] = m_textureRect[2] = k_screenSize.Width;
    m_screenRect[3] = m_textureRect[3] = k_screenSize.Height;
    fitViewports();
    // Follows makeTarget because the texture coordinates are divided by the size of the first
    // colour texture. The first quad also sets m_uvCenter, which is needed further down.
    makeQuad(0);
    makeQuad(1);

    const collada::CColladaDatabase effects(kEffectFile, &g_customColladaFactory);
    if (!effects.isValid())
        CGameLog::error("Post effects: \"%s\" cannot be read, every effect draws nothing", kEffectFile);
    // Runs even when the database is not valid, so that each entry of m_effects gets an object;
    // the rest of the class uses them without null checks in several places.
    for (int e = 0; e < EPE_COUNT; ++e) {
        m_effects[e] = makeEffectParam(e, m_driver);
        const collada::db::SEffectRecord record =
            effects.isValid() ? effects.getEffect(kEffectNames[e]) : collada::db::SEffectRecord();
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            record && m_driver ? effects.constructEffect(m_driver, record, nullptr)
                               : boost::intrusive_ptr<video::CMaterialRenderer>();
        if (effects.isValid() && !renderer)
            CGameLog::error("Post effects: \"%s\" gives no effect \"%s\", it draws nothing", kEffectFile,
                            kEffectNames[e]);
        boost::intrusive_ptr<video::CMaterial> material;
        if (renderer)
            material = video::CMaterial::allocate(renderer, 0, 0);
        // May pass a null material. The parameters then get their defaults, and set does nothing
        // for them.
        m_effects[e]->Init(material);
        if (material) {
            const u16 texture0 = material->getMaterialRenderer()->getParameterID("texture0", 0);
            // The copy reads the second texture, where the first pass has drawn its result; the
            // other effects read the scene in the first one.
            if (texture0 != 0xFFFF)
                material->setParameter(texture0, 0, m_colour[e == EPE_COPY ? 1 : 0]);
        }
    }
    m_effects[EPE_COPY]->Apply();
    // Comes after the Init calls and after the first quad was written, so the effects start
    // centred on the visible part of the texture.
    static_cast<EffectParamRadialBlur*>(m_effects[EPE_RADIAL_BLUR])->center = m_uvCenter;
    static_cast<EffectParamShockWave*>(m_effects[EPE_SHOCK_WAVE])->center = m_uvCenter;

    if (m_driver)
        m_driver->setOption(kForceMipMaps, forcedMipMaps);
}

// The parameters go first, since their materials hold references to the colour textures that are
// removed next.
PostEffects::~PostEffects() {
    for (EffectParam*& effect : m_effects) {
        delete effect;
        effect = 0;
    }
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : 0;
    for (boost::intrusive_ptr<video::ITexture>& colour : m_colour) {
        // The textures were added to the manager by name, so they are taken out of it as well as
        // released here.
        if (colour && textures)
            textures->removeTexture(colour.get());
        colour.reset();
    }
    m_depth.reset();
    for (int pass = 0; pass < 2; ++pass) {
        m_quads[pass].reset();
        m_quadBuffers[pass].reset();
        m_targets[pass].reset();
    }
}

// Needs k_textureSize and m_depth to be set already. On failure the target stays null, and PreDraw
// or PreDraw_2 then leaves the current target in place.
void PostEffects::makeTarget(int pass, const char* name) {
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : 0;
    if (!textures)
        return;
    m_colour[pass] =
        textures->addTexture(core::dimension2di(k_textureSize, k_textureSize), name, video::EPF_R8G8B8A8, true);
    setFilters(m_colour[pass], video::ETFT_LINEAR);
    m_targets[pass] = m_driver->createMultipleRenderTarget();
    if (!m_targets[pass])
        return;
    // The colour texture is what the quad of the next draw samples; the depth buffer exists only
    // for the rendering itself.
    if (m_colour[pass])
        m_targets[pass]->addTarget(m_colour[pass], video::IRenderTarget::EAT_COLOR, video::ETCMF_POSITIVE_X, 0);
    if (m_depth)
        m_targets[pass]->addTarget(m_depth, video::IRenderTarget::EAT_DEPTH);
}

// The scene drawn into a target covers the corner of its texture that the
// quads read: the screen's size from the texture's origin.
void PostEffects::fitViewports() {
    for (const boost::intrusive_ptr<video::IMultipleRenderTarget>& target : m_targets)
        if (target)
            target->setViewport(core::rect<s32>(m_textureRect[0], m_textureRect[1], m_textureRect[2], m_textureRect[3]));
}

// The stream object is made even without a driver, but drawQuad needs the buffer too, so an
// unfinished quad is skipped.
void PostEffects::makeQuad(int pass) {
    m_quads[pass] = video::CVertexStreams::allocate(static_cast<u8>(1), 0u);
    if (!m_driver)
        return;
    m_quadBuffers[pass] = m_driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, 0, true);
    if (!m_quadBuffers[pass])
        return;
    // Both streams read the same buffer, with the coordinates starting after the 12 bytes of
    // position.
    m_quads[pass]->getStream(video::EVA_POSITION)->set(m_quadBuffers[pass], 0, video::EVAVT_FLOAT, 3, kVertexStride);
    m_quads[pass]->getStream(video::EVA_TEXCOORD0)->set(m_quadBuffers[pass], 12, video::EVAVT_FLOAT, 2, kVertexStride);
    m_quads[pass]->setVertexCount(4);
    m_quads[pass]->updateStates(false);
    // The storage must exist before writeQuad, which maps the buffer and overwrites these zeros.
    m_quadBuffers[pass]->reset(kQuadBytes, new u8[kQuadBytes](), true);
    writeQuad(pass);
}

// Corners of the screen rectangle with the texture rectangle's corners over
// the first texture's size.
void PostEffects::writeQuad(int pass) {
    if (!m_quadBuffers[pass])
        return;
    // Both quads divide by the first texture's size, which works because makeTarget gives the two
    // textures the same dimensions.
    const float tw = m_colour[0] ? float(m_colour[0]->getLevelWidth(0)) : float(k_textureSize);
    const float th = m_colour[0] ? float(m_colour[0]->getLevelHeight(0)) : float(k_textureSize);
    const float x0 = float(m_screenRect[0]), y0 = float(m_screenRect[1]);
    const float x1 = float(m_screenRect[2]), y1 = float(m_screenRect[3]);
    const float u0 = float(m_textureRect[0]) / tw, v0 = float(m_textureRect[1]) / th;
    // For a 480 by 320 screen in a 512 texture this gives 0.9375 and 0.625: just the corner that
    // the viewport let the scene fill.
    const float u1 = float(m_textureRect[2]) / tw, v1 = float(m_textureRect[3]) / th;
    // Ordered as a triangle strip: the first three corners make one half of the rectangle and the
    // last three the other.
    const SQuadVertex vertices[4] = {
        {x1, y1, 0, u1, v1}, {x1, y0, 0, u1, v0}, {x0, y1, 0, u0, v1}, {x0, y0, 0, u0, v0}};
    void* data = m_quadBuffers[pass]->map(video::EBMA_WRITE);
    if (!data)
        return;
    std::memcpy(data, vertices, sizeof(vertices));
    m_quadBuffers[pass]->unmap();
    // The centre is the mean of the four corners, (0.46875, 0.3125) for 480 by 320 in 512. It is
    // taken from the first quad alone, as the second has the same coordinates. If mapping fails,
    // the old centre stays.
    if (pass == 0) {
        m_uvCenter = core::vector2df(0, 0);
        for (const SQuadVertex& vertex : vertices)
            m_uvCenter += core::vector2df(vertex.u * 0.25f, vertex.v * 0.25f);
    }
}

// Reads the coordinates back from the buffer itself. The result (0, 0) is ambiguous: it reports a
// failure but is also the true value of vertex 3 while the texture rectangle starts at the origin.
// The pass must be 0 or 1.
core::vector2df PostEffects::GetQuadUV(int pass, int vertex) const {
    if (!m_quadBuffers[pass] || vertex < 0 || vertex > 3)
        return core::vector2df(0, 0);
    const void* data = m_quadBuffers[pass]->map(video::EBMA_READ_CURRENT);
    if (!data)
        return core::vector2df(0, 0);
    SQuadVertex at;
    // Copied out before the unmap, because the mapped pointer is not valid afterwards.
    std::memcpy(&at, static_cast<const u8*>(data) + vertex * kVertexStride, sizeof(at));
    m_quadBuffers[pass]->unmap();
    return core::vector2df(at.u, at.v);
}

// A number out of range is ignored and the current effect stays. Choosing the effect that is
// already active calls its Activate again.
void PostEffects::ActivateEffect(EPostEffects effect) {
    if (effect < 0 || effect >= EPE_COUNT)
        return;
    m_active = effect;
    m_effects[effect]->Activate();
}

PostEffects::EffectParam* PostEffects::GetActiveEffectParam() const {
    return m_active >= 0 && m_active < EPE_COUNT ? m_effects[m_active] : 0;
}

// Call before drawing the scene, with PostDraw after it. When the effect needs no fresh buffer,
// the scene goes to whatever target is current and m_pushed stays false.
void PostEffects::PreDraw() {
    m_pushed = false;
    const EffectParam* effect = GetActiveEffectParam();
    if (!effect || !effect->NeedsBufferRefresh() || !m_driver || !m_targets[0])
        return;
    // Pushed before the clear, so that the clear acts on the offscreen target and not on the one
    // in use before.
    m_driver->pushRenderTarget(m_targets[0]);
    m_pushed = true;
    m_driver->setClearColor(video::SColor(0, 0, 255, 255));
    m_driver->clearBuffers(kClearDepth);
}

// Called by PostDraw for the first half of a two-pass frame. It leaves the second target pushed,
// and PostDraw_2 pops it.
void PostEffects::PreDraw_2() {
    if (!m_driver || !m_targets[1])
        return;
    m_driver->pushRenderTarget(m_targets[1]);
    m_driver->setClearColor(video::SColor(255, 0, 255, 255));
    m_driver->clearBuffers(kClearColour);
}

// Uses the driver without a check, so callers test it first. With no material the driver keeps the
// previous one, which is why both callers then skip the quad.
void PostEffects::makeCurrent(const EffectParam& effect) {
    const boost::intrusive_ptr<video::CMaterial>& material = effect.GetMaterial();
    if (material)
        m_driver->setMaterial(material, material->getTechnique());
}

// Draws the four vertices in order without an index buffer; four strip vertices make two
// triangles.
void PostEffects::drawQuad(int pass) {
    if (m_quads[pass] && m_quadBuffers[pass])
        m_driver->draw(*m_quads[pass], video::CPrimitiveStream(boost::intrusive_ptr<video::IBuffer>(), 0, 4, 0, 4,
                                                               video::EIT_16BIT, video::EPT_TRIANGLE_STRIP));
}

// With twoPass set, the effect's result lands in the second texture and the caller owes a call to
// PostDraw_2, or that target stays on the driver's stack.
void PostEffects::PostDraw(bool twoPass) {
    EffectParam* effect = GetActiveEffectParam();
    if (!effect || !m_driver)
        return;
    // The target goes only if this frame's PreDraw pushed it: the flash's
    // answer changes when it is applied below.
    if (m_pushed) {
        // The first target has to be left before its texture is sampled below, and before the
        // second one is pushed, so that the stack unwinds in order.
        m_driver->popRenderTarget();
        m_pushed = false;
    }
    if (twoPass)
        PreDraw_2();
    // Nearest sampling is used for this draw; the two-pass form sets the texture back to linear at
    // the end.
    setFilters(m_colour[0], video::ETFT_NEAREST);
    m_driver->beginScene2D();
    effect->Apply();
    makeCurrent(*effect);
    // The quad must not leave its depth behind for later drawing, so writes are off for it and the
    // earlier setting is restored.
    const bool depthWrites = m_driver->getDepthMask();
    m_driver->setDepthMask(false);
    if (effect->GetMaterial())
        drawQuad(0);
    m_driver->setDepthMask(depthWrites);
    m_driver->endScene2D();
    if (twoPass)
        setFilters(m_colour[0], video::ETFT_LINEAR);
}

void PostEffects::PostDraw_2() {
    if (!m_driver)
        return;
    // Tests the same condition under which PreDraw_2 pushed, so push and pop match as long as
    // PostDraw(true) came before.
    if (m_targets[1])
        m_driver->popRenderTarget();
    m_driver->beginScene2D();
    // The copy runs whichever effect is active, since the second texture already holds the
    // finished picture.
    EffectParam& copy = *m_effects[EPE_COPY];
    copy.Apply();
    makeCurrent(copy);
    if (copy.GetMaterial())
        drawQuad(1);
    m_driver->endScene2D();
}

// The textures and the depth buffer keep their size; only the part of them in use changes. Going
// from a width of 480 to 256 in a 512 texture moves the right edge from 0.9375 to 0.5.
void PostEffects::OnResize(const core::dimension2di& size) {
    k_screenSize = size;
    m_screenRect[2] = m_textureRect[2] = size.Width;
    m_screenRect[3] = m_textureRect[3] = size.Height;
    fitViewports();
    // The first quad recomputes m_uvCenter, so it has to be written before the centres are copied
    // below.
    writeQuad(0);
    writeQuad(1);
    // Replaces any centre that was set on these two effects since, so a caller with its own centre
    // has to set it again after a resize.
    static_cast<EffectParamRadialBlur*>(m_effects[EPE_RADIAL_BLUR])->center = m_uvCenter;
    static_cast<EffectParamShockWave*>(m_effects[EPE_SHOCK_WAVE])->center = m_uvCenter;
}
