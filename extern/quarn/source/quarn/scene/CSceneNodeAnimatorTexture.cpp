/*
 * Plays a list of textures as frames by putting the one due at the current time into the first
 * texture parameter of the node's first material. The frame follows from the start time, the time
 * per frame and the number of textures; an end time derived from these tells when a run without
 * looping is over. It therefore has to be recalculated whenever the list or the frame time
 * changes.
 */
#include "quarn/scene/CSceneNodeAnimatorTexture.h"

#include "numberedKeys.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/shader/EShaderParameterType.h"

namespace quarn {
namespace scene {

namespace {

const c8* const TexturePrefix = "Texture";
const u16 NoParameter = 0xFFFF;

} // namespace

CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(const std::vector<TexturePtr>& textures, s32 timePerFrame,
                                                     bool loop, u32 startTime)
    : m_textures(textures), m_timePerFrame(timePerFrame), m_startTime(startTime), m_endTime(0), m_loop(loop) {
    recalculateEndTime();
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture() { clearTextures(); }

void CSceneNodeAnimatorTexture::clearTextures() { m_textures.clear(); }

void CSceneNodeAnimatorTexture::recalculateEndTime() {
    // Start 1000 with 4 textures of 250 ms each ends at 2000.
    m_endTime = m_startTime + (u32)m_timePerFrame * (u32)m_textures.size();
}

void CSceneNodeAnimatorTexture::updateTime(u32) {}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, u32 timeMs) {
    if (!node || m_textures.empty())
        return;
    const u32 count = (u32)m_textures.size();
    // The last frame is what a run without looping keeps showing from its end time on.
    u32 index = count - 1;
    if (m_loop || timeMs < m_endTime) {
        // A frame time of 0 (only bad data gives one) shows the first frame.
        const u32 perFrame = (u32)m_timePerFrame;
        // With that start and those 4 textures, a looping run at 2600 is 1600 ms in: 1600 / 250 is
        // 6, and 6 % 4 shows the third texture.
        index = perFrame ? ((timeMs - m_startTime) / perFrame) % count : 0;
    }

    const boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(0);
    if (!material || !material->getMaterialRenderer())
        return;
    const u16 parameter = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    // A renderer without a texture parameter leaves the material as it was.
    if (parameter == NoParameter)
        return;
    // This changes the material object itself, so whatever else holds the same material shows the
    // frame too.
    material->setParameter(parameter, 0, m_textures[index]);
}

void CSceneNodeAnimatorTexture::serializeAttributes(io::IAttributes* out,
                                                    io::SAttributeReadWriteOptions* options) const {
    out->addInt("TimePerFrame", m_timePerFrame, false);
    out->addBool("Loop", m_loop, false);
    u32 written = 0;
    for (const TexturePtr& texture : m_textures) {
        if (written == MaxTextures) {
            os::Printer::log("texture animator: textures past the 255th are not written", ELL_WARNING);
            break;
        }
        out->addTexture(numberedKey(TexturePrefix, ++written).c_str(), texture, false);
    }
    // An empty slot after the last texture lets an editor add one; at the limit there is no number
    // left for it.
    if (options && options->has(io::SAttributeReadWriteOptions::EF_VALUES_ONLY) && written < MaxTextures)
        out->addTexture(numberedKey(TexturePrefix, written + 1).c_str(), TexturePtr(), false);
}

void CSceneNodeAnimatorTexture::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    m_timePerFrame = in->getInt("TimePerFrame");
    m_loop = in->getBool("Loop");
    clearTextures();
    for (u32 k = 1; k <= MaxTextures; ++k) {
        const std::string key = numberedKey(TexturePrefix, k);
        // The first missing number ends the list, even if higher ones exist.
        if (!in->existsAttribute(key.c_str()))
            break;
        // A texture that does not resolve leaves no frame, and reading goes on.
        if (const TexturePtr texture = in->getTexture(key.c_str()))
            m_textures.push_back(texture);
    }
    // This has to wait for the textures, since the end time depends on how many were found.
    recalculateEndTime();
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone() {
    return new CSceneNodeAnimatorTexture(m_textures, m_timePerFrame, m_loop, m_startTime);
}

} // namespace scene
} // namespace quarn
