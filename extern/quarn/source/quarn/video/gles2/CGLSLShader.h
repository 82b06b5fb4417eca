#pragma once

#include "CGLSLShaderCode.h"

#include "quarn/video/shader/IShader.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

// A linked GLSL program. After linking, its active attributes and uniforms
// are classified by name and GL type into the IShader tables, so the driver
// feeds any program without per-shader configuration.
class CGLSLShader : public IShader {
public:
    // Both stages must be present; attaches them and links when asked. A
    // failed link leaves no program object.
    CGLSLShader(u16 id, const char* name, const boost::intrusive_ptr<CGLSLShaderCode>& vertex,
                const boost::intrusive_ptr<CGLSLShaderCode>& fragment, IVideoDriver* driver, bool linkNow);
    // An empty program (id 0, no name, no stages) to be read from a description.
    explicit CGLSLShader(IVideoDriver* driver);
    ~CGLSLShader() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    // Deletes the program object and lets go of both stages; the tables stay.
    void releaseDriverSpecificResources() override;
    u32 getHashValue() const override;
    s32 getShaderSize() const override;

    bool createProgram();
    // Links and rebuilds the definition tables; false (logged) on failure.
    bool linkProgram();
    bool compileAndLink();
    void deleteInfo();
    void releaseShaderCode();
    void updateHash() const;

    // Each stage hash folded in from its least significant byte: h = h * 13 + byte.
    static u32 combineHashes(u32 vertexHash, u32 fragmentHash);

    u32 getProgramObject() const { return m_program; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getVertexShader() const { return m_vertex; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getFragmentShader() const { return m_fragment; }

private:
    void readAttributes(s32 count, s32 maxLength);
    void readUniforms(s32 count, s32 maxLength);
    void deleteProgram();

    boost::intrusive_ptr<CGLSLShaderCode> m_vertex;
    boost::intrusive_ptr<CGLSLShaderCode> m_fragment;
    u32 m_program;
    mutable s32 m_size;
    mutable u32 m_hash;
    mutable bool m_hashOutOfDate;
    SShaderVertexAttributeDef* m_attributeBlock;
    SShaderParameterDef* m_parameterBlock;
};

} // namespace video
} // namespace quarn
