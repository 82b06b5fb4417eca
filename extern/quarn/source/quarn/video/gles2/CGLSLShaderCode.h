#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {
class IVideoDriver;

// Stage types as the shader description vocabulary numbers them.
enum E_SHADER_TYPE {
    EST_VERTEX_SHADER = 4,
    EST_FRAGMENT_SHADER = 14,
    EST_EMPTY = 16
};

// One compiled GLSL stage (vertex or fragment). Stages are shared by hash
// between programs, so the hash is a pure function of type and texts.
// Count 0 at construction; the holders take references.
class CGLSLShaderCode : public IReferenceCounted {
public:
    // Creates the GL shader object and sets its source (prefix first); the
    // prefix always gets the driver's own define appended.
    CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix, IVideoDriver* driver,
                    bool compileNow);
    // An empty stage, to be read from a description.
    explicit CGLSLShaderCode(IVideoDriver* driver);
    ~CGLSLShaderCode() override;
    CGLSLShaderCode(const CGLSLShaderCode&) = delete;
    CGLSLShaderCode& operator=(const CGLSLShaderCode&) = delete;

    // Compiles at most once: false on a second call (no GL call) or when
    // compilation fails (the driver's info log is logged).
    bool compileShader() const;
    // Creates the shader object when missing and sets its source texts.
    void createShader(u32 glShaderType, const char* const* texts, s32 count);

    // Stages store no texts in descriptions.
    void serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions* = 0) const {}
    // Re-creates the shader object from the stage's own texts.
    void deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions* = 0);

    void updateHash(const char* source, const char* prefix, E_SHADER_TYPE type) const;
    void updateHashValue() const;

    // Type value, then every prefix byte, then every source byte: h = h * 13 + byte.
    static u32 computeHash(const char* source, const char* prefix, u32 type);

    u32 getHashValue() const;
    s32 getSize() const { return m_size; }
    u32 getShaderObject() const { return m_shader; }
    E_SHADER_TYPE getType() const { return m_type; }
    bool isCompiled() const { return m_compiled; }
    const core::stringc& getSource() const { return m_source; }
    const core::stringc& getPrefix() const { return m_prefix; }

    static const char* const DriverDefine;

private:
    void createFromTexts(u32 glShaderType);

    mutable u32 m_hash;
    mutable bool m_hashOutOfDate;
    mutable s32 m_size;
    IVideoDriver* m_driver;
    u32 m_shader;
    mutable bool m_compiled;
    core::stringc m_source;
    core::stringc m_prefix;
    E_SHADER_TYPE m_type;
};

} // namespace video
} // namespace quarn
