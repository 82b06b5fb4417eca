#pragma once

#include "detail/IColladaSkinTechnique.h"

#include <map>

namespace quarn {
namespace collada {
namespace detail {

// What the three shader techniques share: the source's positions and
// normals are drawn as they are, with the skin's joint indices and weights
// as two more streams, and the joints reach the vertex shader as material
// parameters. Buffers are never prepared into process memory: registration
// answers "draw as it is" and drawing writes the parameters first.
class CColladaHardwareSkinTechnique : public IColladaSkinTechnique {
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool needOutputBuffer() const override { return false; }
    bool init(SSkinBuffer& buffer, const scene::CMeshBuffer& source, video::IVideoDriver* driver,
              bool perDraw) override;
    u32 onPrepareBufferForRendering(u32 step, video::IVideoDriver* driver, SSkinBuffer& buffer,
                                    const scene::CMeshBuffer& source) override;
    // The static rule, then the influence buffer switched to static usage.
    bool checkAvailability(const video::CMaterialRenderer::STechnique& technique) override;
    virtual bool checkAvailabilityRule(const video::CMaterialRenderer::STechnique& technique) const = 0;

    // Whether every pass of the technique reads joint weights and indices;
    // the first pass's shader, or null.
    static bool readsSkinAttributes(const video::CMaterialRenderer::STechnique& technique);
    static const video::IShader* firstShader(const video::CMaterialRenderer::STechnique& technique);

    static constexpr u16 NoParameter = 0xFFFF;
    // Parameter ids found in a renderer; NoParameter when absent.
    struct SHardwareData {
        u16 first = NoParameter;
        u16 second = NoParameter;
        u16 weightMask = NoParameter;
    };

protected:
    // Writes the weight mask when the renderer has one.
    void setWeightMask(video::CMaterial& material, u16 id) const;
    // The ids kept under key for a material that has a renderer: the
    // technique's own (findParameters) and the weight mask's, looked up in
    // the renderer the first time the key is seen.
    const SHardwareData& parametersFor(const video::CMaterial& material, u32 key);
    virtual void findParameters(const video::CMaterialRenderer& renderer, SHardwareData& ids) const = 0;

    std::map<u32, SHardwareData> m_parameters;
};

// Joint matrices in a "Bone Matrices" array.
class CColladaHardwareMatrixSkinTechnique : public CColladaHardwareSkinTechnique {
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;
    static bool checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique);
    bool checkAvailabilityRule(const video::CMaterialRenderer::STechnique& technique) const override {
        return checkAvailabilityStatic(technique);
    }
    void prepareCache() override { prepareSkinMatrices(); }
    void skin(SSkinBuffer& buffer, const scene::CMeshBuffer& source) override;

protected:
    void findParameters(const video::CMaterialRenderer& renderer, SHardwareData& ids) const override;
};

// Joint dual quaternions in two "Bone Quaternions" arrays (sub-id 0 the
// real parts, 1 the dual parts).
class CColladaHardwareQuatSkinTechnique : public CColladaHardwareSkinTechnique {
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;
    static bool checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique);
    bool checkAvailabilityRule(const video::CMaterialRenderer::STechnique& technique) const override {
        return checkAvailabilityStatic(technique);
    }
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, const scene::CMeshBuffer& source) override;
    // The rigid part of a skin matrix.
    static SDualQuaternion toDualQuaternion(const core::matrix4& m);

protected:
    void findParameters(const video::CMaterialRenderer& renderer, SHardwareData& ids) const override;
};

// Joint matrices in a float texture, one row of four texels per joint.
class CColladaHardwareTextureSkinTechnique : public CColladaHardwareSkinTechnique {
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;
    static bool checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique);
    bool checkAvailabilityRule(const video::CMaterialRenderer::STechnique& technique) const override {
        return checkAvailabilityStatic(technique);
    }
    bool init(SSkinBuffer& buffer, const scene::CMeshBuffer& source, video::IVideoDriver* driver,
              bool perDraw) override;
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, const scene::CMeshBuffer& source) override;
    // Texels of the bone texture for joints: four each, rounded up to a power
    // of two unless the driver takes any width.
    static u32 getTextureWidth(u32 joints, bool anyWidth);
    f32 getTexelSize() const { return m_texelSize; }

protected:
    void findParameters(const video::CMaterialRenderer& renderer, SHardwareData& ids) const override;

private:
    video::IVideoDriver* m_driver = 0;
    f32 m_texelSize = 0;
};

} // namespace detail
} // namespace collada
} // namespace quarn
