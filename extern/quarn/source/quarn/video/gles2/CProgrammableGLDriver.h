#pragma once

#include "CCommonGLDriver.h"
#include "CGLSLShaderHandler.h"

namespace quarn {
namespace video {

class CGLSLShaderManager;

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

    E_DRIVER_TYPE getDriverType() const override { return (E_DRIVER_TYPE)0x78; }
    void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) override;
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

    boost::intrusive_ptr<IShader> m_pinkShader;
};

} // namespace video
} // namespace quarn
