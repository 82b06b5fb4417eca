#pragma once

#include "quarn/core/dimension2d.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/core/vector4d.h"
#include "quarn/core/quarnTypes.h"

#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/IMultipleRenderTarget.h"
#include "quarn/video/driver/IRenderBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
} // namespace video
} // namespace quarn

// The full-screen effects, in the order of their table.
enum EPostEffects {
    EPE_NULL = 0,
    EPE_PHOTO,
    EPE_BLOOM,
    EPE_BLOOM_HD,
    EPE_FILTER,
    EPE_FLASH,
    EPE_LENS,
    EPE_DEPTH_OF_FIELD,
    EPE_RADIAL_BLUR,
    EPE_SHOCK_WAVE,
    // The plain copy of the second pass to the screen.
    EPE_COPY,
    EPE_COUNT
};

// A full-screen post-processing stage: the scene is drawn into an
// off-screen colour texture, then a screen-sized quad samples it with the
// material of the active effect (from "PostEffect.bdae"), straight onto the
// screen or, in two passes, into a second texture that is then copied.
//
// A frame runs PreDraw, the scene, then PostDraw(false); or PreDraw, the
// scene, PostDraw(true) and PostDraw_2().
class PostEffects {
public:
    // One effect's material and the values of its shader parameters, which
    // Apply pushes into the material before the quad is drawn. A parameter
    // the material's shaders lack has the id 0xFFFF and setting it does
    // nothing.
    class EffectParam {
    public:
        virtual ~EffectParam();
        virtual void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material);
        virtual void Apply() {}
        virtual void Activate() {}
        // Whether the scene must be drawn into the first texture this frame.
        virtual bool NeedsBufferRefresh() const { return true; }

        const boost::intrusive_ptr<quarn::video::CMaterial>& GetMaterial() const { return m_material; }

    protected:
        quarn::u16 idOf(const char* name) const;
        template <class T>
        void set(quarn::u16 id, const T& value) const;

        boost::intrusive_ptr<quarn::video::CMaterial> m_material;
    };

    class EffectParamNull : public EffectParam {};

    class EffectParamPhoto : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float offsetX = 0, offsetY = 0;

    private:
        quarn::u16 m_offsetX = 0xFFFF, m_offsetY = 0xFFFF;
    };

    class EffectParamBloom : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float blurOffsetX = 0, blurOffsetY = 0;
        quarn::core::vector4df threshold, bloomFactor, origFactor;

    private:
        quarn::u16 m_blurOffsetX = 0xFFFF, m_blurOffsetY = 0xFFFF, m_threshold = 0xFFFF, m_bloomFactor = 0xFFFF,
                   m_origFactor = 0xFFFF;
    };

    // Bloom over finer blur offsets.
    class EffectParamBloomHD : public EffectParamBloom {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
    };

    class EffectParamFilter : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float offsetX = 0, offsetY = 0, offset = 0;
        // Each weight row is sent scaled by weightScale.
        float weightScale = 1;
        quarn::core::vector3df weights[3];

    private:
        quarn::u16 m_offsetX = 0xFFFF, m_offsetY = 0xFFFF, m_offset = 0xFFFF, m_weights[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    };

    // Once applied, the flash works on the frame captured before and asks
    // for no new capture until it is activated again.
    class EffectParamFlash : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        void Activate() override { m_applied = false; }
        bool NeedsBufferRefresh() const override { return !m_applied; }
        quarn::core::vector4df threshold;
        float blurOffsetX = 0, blurOffsetY = 0;

    private:
        quarn::u16 m_threshold = 0xFFFF, m_blurOffsetX = 0xFFFF, m_blurOffsetY = 0xFFFF;
        bool m_applied = false;
    };

    // Binds "sphere_normal.tga" from the driver's textures as "texture1".
    class EffectParamLens : public EffectParam {
    public:
        explicit EffectParamLens(quarn::video::IVideoDriver* driver = 0) : m_driver(driver) {}
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float scale = 0, uvScale = 0, offsetX = 0, offsetY = 0;

    private:
        quarn::video::IVideoDriver* m_driver;
        quarn::u16 m_scale = 0xFFFF, m_uvScale = 0xFFFF, m_offsetX = 0xFFFF, m_offsetY = 0xFFFF;
    };

    class EffectParamDepthOfField : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float scale = 0, focus = 0;

    private:
        quarn::u16 m_scale = 0xFFFF, m_focus = 0xFFFF;
    };

    class EffectParamRadialBlur : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float blurWidth = 0, radiusSQ = 0, factorX = 0, factorY = 0;
        quarn::core::vector2df center;

    private:
        quarn::u16 m_blurWidth = 0xFFFF, m_radiusSQ = 0xFFFF, m_center = 0xFFFF, m_factorX = 0xFFFF,
                   m_factorY = 0xFFFF;
    };

    class EffectParamShockWave : public EffectParam {
    public:
        void Init(const boost::intrusive_ptr<quarn::video::CMaterial>& material) override;
        void Apply() override;
        float timeFactor = 0;
        quarn::core::vector3df shockParams;
        quarn::core::vector2df center;

    private:
        quarn::u16 m_timeFactor = 0xFFFF, m_shockParams = 0xFFFF, m_center = 0xFFFF;
    };

    // The side of the square off-screen textures: 512 times the device's
    // scale factor, set by the constructor.
    static int k_textureSize;
    // The screen the quads cover: the driver's current render target when
    // the stage was made, then the size OnResize gives.
    static quarn::core::dimension2di k_screenSize;

    explicit PostEffects(quarn::scene::CSceneManager* manager);
    virtual ~PostEffects();
    PostEffects(const PostEffects&) = delete;
    PostEffects& operator=(const PostEffects&) = delete;

    // Valid effects are 0 to 10.
    void ActivateEffect(EPostEffects effect);
    void DesactivateEffect() { m_active = -1; }
    // The active effect's values, which callers change; null when none is
    // active.
    EffectParam* GetActiveEffectParam() const;
    int GetActiveEffect() const { return m_active; }
    EffectParam* GetEffectParam(EPostEffects effect) const { return m_effects[effect]; }

    void PreDraw();
    void PostDraw(bool twoPass);
    void PreDraw_2();
    void PostDraw_2();
    void OnResize(const quarn::core::dimension2di& size);

    const boost::intrusive_ptr<quarn::video::ITexture>& GetColorTexture(int pass) const { return m_colour[pass]; }
    // The quad's texture coordinate at each corner, in vertex order.
    quarn::core::vector2df GetQuadUV(int pass, int vertex) const;
    const quarn::core::vector2df& GetUVCenter() const { return m_uvCenter; }

private:
    void makeTarget(int pass, const char* name);
    void fitViewports();
    void makeQuad(int pass);
    void writeQuad(int pass);
    void makeCurrent(const EffectParam& effect);
    void drawQuad(int pass);

    quarn::scene::CSceneManager* m_manager;
    quarn::video::IVideoDriver* m_driver;
    int m_active;
    EffectParam* m_effects[EPE_COUNT];
    boost::intrusive_ptr<quarn::video::IMultipleRenderTarget> m_targets[2];
    boost::intrusive_ptr<quarn::video::ITexture> m_colour[2];
    boost::intrusive_ptr<quarn::video::IRenderBuffer> m_depth;
    boost::intrusive_ptr<quarn::video::CVertexStreams> m_quads[2];
    boost::intrusive_ptr<quarn::video::IBuffer> m_quadBuffers[2];
    int m_screenRect[4];
    int m_textureRect[4];
    quarn::core::vector2df m_uvCenter;
    // Whether PreDraw pushed the first target this frame.
    bool m_pushed;
};
