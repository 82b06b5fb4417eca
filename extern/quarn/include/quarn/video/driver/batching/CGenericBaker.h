#pragma once

#include "quarn/video/shader/IBatchBaker.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class CVertexBakePlan;
class IShader;

// The batch baker of one shader layout: draws whose materials share the
// shader, the pass render states and the parameter values go into one batch,
// drawn with a material of a renderer made for the shader; vertices are
// baked into world space in an interleaved layout of the shader's
// attributes (positions, directions and texture coordinates as floats,
// colours as 4 bytes, skinning left out).
class CGenericBaker : public IBatchBaker {
public:
    // Count 1, the caller's (the baker map's).
    explicit CGenericBaker(const IShader& shader);
    ~CGenericBaker() override;

    // A baker for the baker map's factory.
    static IBatchBaker* create(const IShader& shader);

    void bake(const SBakeJob& job) override;
    // The renderer ("ZeTechnique", one pass of the shader) is made on the
    // first call in the manager of the material's driver; later calls take
    // the first pass's render state when it differs. Values are copied in.
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial& material, u8 technique) override;
    const boost::intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const override { return m_attributeMap; }
    void configureAppendBuffer(CAppendMeshBuffer& buffer) override;
    // Equal hash words, pass count, pass shaders and render states, then
    // equal values. False before the batch material exists.
    bool isCompatible(const CMaterial* material, u8 technique) override;
    // Set after a bake whose vertices went through the plan's one-loop
    // kernel: bakeAgain then runs that kernel without comparing the shape.
    u32 getRepeatToken() const override { return m_repeatable ? m_token : 0; }
    bool bakeAgain(const SBakeJob& job, u32 token) override;
    // Set after a bake or a repeat whose indices and vertices were read and
    // written in place: those of the kernel and of the index cache.
    const SBakeRepeatLane* getRepeatLane() const override { return &m_lane; }

    // Copies the values of material's technique into the batch material.
    void initParameters(const CMaterial& material, u8 technique);

    // The shader the baker was made for; only its layout is read, and only
    // until the batch renderer (which holds its shader) exists.
    const IShader* getShader() const { return m_shader; }
    u16 getRendererId() const { return m_rendererId; }
    const boost::intrusive_ptr<CMaterial>& getCurrentBatchMaterial() const { return m_batchMaterial; }

private:
    bool createBatchRenderer(const CMaterial& material, u8 technique);
    // The batch renderer's shader once it exists, else the creating shader.
    const IShader* layoutShader() const;
    void writeIndices(const SBakeJob& job);
    // Sets the lane for the current token, or clears its token.
    void armLane(const SBakeJob& job);
    // A new token: the plan or the layout may have changed.
    void nextToken();

    const IShader* m_shader;
    // Reused draw after draw while the vertex shape holds.
    CVertexBakePlan* m_plan;
    boost::intrusive_ptr<CVertexAttributeMap> m_attributeMap;
    u16 m_rendererId;
    boost::intrusive_ptr<CMaterial> m_batchMaterial;
    // Moves on at every bake and layout (never 0).
    u32 m_token;
    bool m_repeatable;
    // The last bake's primitives were an indexed 16-bit triangle list.
    bool m_repeatIndexedTriangles;
    SBakeRepeatLane m_lane;
};

} // namespace video
} // namespace quarn
