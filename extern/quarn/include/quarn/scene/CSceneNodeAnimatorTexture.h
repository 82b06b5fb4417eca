#pragma once

#include "quarn/scene/ISceneNodeAnimator.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {
class ITexture;
}
namespace scene {

// Shows the textures in turn, timePerFrame milliseconds each, on the first
// texture parameter of the node's material 0; once (then the last stays) or
// in a loop.
class CSceneNodeAnimatorTexture : public ISceneNodeAnimator {
public:
    typedef boost::intrusive_ptr<video::ITexture> TexturePtr;

    CSceneNodeAnimatorTexture(const std::vector<TexturePtr>& textures, s32 timePerFrame, bool loop, u32 startTime);
    ~CSceneNodeAnimatorTexture() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    void updateTime(u32 timeMs) override;
    // "TimePerFrame", "Loop", then one "Texture" key per frame: "Texture" and
    // the character whose code is the one-based index. With the values-only
    // option one more key holds no texture.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Replaces the frames with the keys' textures, skipping those that do not
    // resolve.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_TEXTURE; }

    const std::vector<TexturePtr>& getTextures() const { return m_textures; }

    // Texture keys have one character for the index.
    static constexpr u32 MaxTextures = 255;

private:
    void clearTextures();
    void recalculateEndTime();

    std::vector<TexturePtr> m_textures;
    s32 m_timePerFrame;
    u32 m_startTime;
    u32 m_endTime;
    bool m_loop;
};

} // namespace scene
} // namespace quarn
