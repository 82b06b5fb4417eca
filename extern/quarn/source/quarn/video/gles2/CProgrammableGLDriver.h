#pragma once

#include "CCommonGLDriver.h"
#include "CGLSLShaderHandler.h"
#include "CShaderTransforms.h"

#include "quarn/video/driver/material/SRenderPass.h"

namespace quarn {
namespace video {

class CGLSLShaderManager;
class CLight;

// The programmable pipeline on top of the OpenGL ES 2 driver: GLSL programs
// through its own shader manager, the shader-side matrices and the
// parameter commit.
class CProgrammableGLDriver : public CCommonGLDriver, public CGLSLShaderHandler {
public:
    static constexpr u32 MAX_LIGHTS = 8;
    static constexpr u32 MAX_VERTEX_ATTRIBUTE_MASK_BITS = 32;

    // Creates the GLSL shader manager that the driver then owns.
    explicit CProgrammableGLDriver(const SDriverCreationParameters& parameters);
    ~CProgrammableGLDriver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_PROGRAMMABLE_GL; }
    // The caller's copy, then the shader copy with its derived matrices
    // marked stale; view and projection flush the pending batch first, the
    // projection is converted to OpenGL's clip range.
    void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) override;
    // What the automatic uniforms read (the projection fixed up).
    const core::matrix4& getTransformForShader(E_TRANSFORMATION_STATE state) const {
        return m_shaderTransforms.getTransform(state);
    }
    const CShaderTransforms& getShaderTransforms() const { return m_shaderTransforms; }
    // glUseProgram with the shader's program, unconditionally.
    void commitShader(const IShader* shader);
    // The direct bindings of a pass of the current technique, with the
    // current program; then, for the other form, its indirect and global
    // bindings and the automatic parameters.
    void commitCurrentMaterialDirectParameters(u8 pass);
    void commitCurrentMaterialIndirectParameters(u8 pass, const CVertexStreams& streams, const u8* attributeMap);
    // Render state, program, vertex arrays, then every texture-unit entry
    // forgotten so the next use binds again.
    void restoreShadowState() override;
    u32 getMaxUserClipPlanes() const override { return 6; }
    void onShaderDestroyed(const IShader* shader) override;

    u32 queryMaxLightCount() const { return MAX_LIGHTS; }
    CGLSLShaderManager* getGLSLShaderManager() const;
    // The "Pink Bad Shader" that stands in for programs that failed; made by
    // initialisation and registered with the shader manager by that name.
    const boost::intrusive_ptr<IShader>& getPinkShader() const { return m_pinkShader; }

protected:
    bool driverInit() override;
    bool checkGLVersion(u32 glVersion) override { return doVersionCheck(glVersion); }
    u32 getShaderLightCount() const override { return queryMaxLightCount(); }
    // Clears the buffers named by flags when non-zero.
    bool swapBuffersImpl(s32 flags) override;
    void createPinkShader();

    void commitPassShader(const SRenderPass& pass) override;
    void commitPassDirectParameters(const SRenderPass& pass) override;
    void commitPassDrawParameters(const SRenderPass& pass, const CVertexStreams& streams,
                                  const u8* attributeMap) override;
    void setupArrays(const CVertexStreams& streams, const u8* attributeMap) override;

    // Sends the uniforms of bindings [first, last) of the program from the
    // values of source (a material or the global parameters); textures are
    // bound from unit onwards, which is left past the last one used.
    template <class TSource>
    void commitCurrentMaterialParametersAux(const IShader& program, const TSource& source,
                                            const SShaderParameterBinding* first, const SShaderParameterBinding* last,
                                            u32& unit);
    // One uniform from its value; textures take units from unit onwards.
    void commitParameterValue(const SShaderParameterDef& uniform, const SShaderParameterDef& value, const u8* data,
                              u32& unit);
    void commitTextureParameter(const SShaderParameterDef& uniform, const SShaderParameterDef& value, const u8* data,
                                u32& unit);
    void commitLightParameter(const CLight* light, const SShaderParameterDef& uniform);
    void commitCurrentMaterialAutomaticParameters(const IShader& program, const CVertexStreams& streams,
                                                  const u8* attributeMap);
    void commitAutomaticParameter(const SShaderParameterDef& uniform);

    CShaderTransforms m_shaderTransforms;

    boost::intrusive_ptr<IShader> m_pinkShader;
};

} // namespace video
} // namespace quarn
