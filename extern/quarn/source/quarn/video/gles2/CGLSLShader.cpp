/*
 * Joins a vertex and a fragment shader into one OpenGL program and, after a successful link, reads
 * back its active attributes and uniforms. Names reported by OpenGL are matched to the engine's
 * attribute and parameter types, and the resulting tables are handed to the base class, while this
 * class owns their memory. A shader is filled either by the constructor that takes both stages or
 * by deserialization, which compiles and links by itself. Hash and size are computed from the two
 * stages and cached.
 */
#include "CGLSLShader.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/ShaderParameterUtils.h"

#include "SGLFunctions.h"

namespace quarn {
namespace video {

namespace {

// GL uniform types to the engine's value types; 255 for what we cannot feed.
u8 valueTypeOf(GLenum glType) {
    switch (glType) {
    // Booleans share the integer types because OpenGL accepts integer uniform calls for boolean
    // uniforms.
    case GL_INT: case GL_BOOL: return ESPVT_INT;
    case GL_INT_VEC2: case GL_BOOL_VEC2: return ESPVT_INT2;
    case GL_INT_VEC3: case GL_BOOL_VEC3: return ESPVT_INT3;
    case GL_INT_VEC4: case GL_BOOL_VEC4: return ESPVT_INT4;
    case GL_FLOAT: return ESPVT_FLOAT;
    case GL_FLOAT_VEC2: return ESPVT_FLOAT2;
    case GL_FLOAT_VEC3: return ESPVT_FLOAT3;
    case GL_FLOAT_VEC4: return ESPVT_FLOAT4;
    case GL_FLOAT_MAT2: return ESPVT_FLOAT2X2;
    case GL_FLOAT_MAT3: return ESPVT_FLOAT3X3;
    case GL_FLOAT_MAT4: return ESPVT_FLOAT4X4;
    case GL_SAMPLER_2D: return ESPVT_SAMPLER2D;
    case 0x8B5F: return ESPVT_SAMPLER3D;
    case GL_SAMPLER_CUBE: return ESPVT_SAMPLERCUBE;
    case 0x8B63: return ESPVT_SAMPLERRECT;
    default: return 0xFF;
    }
}

bool isSamplerValueType(u8 valueType) {
    // Relies on the sampler value types being consecutive in their enumeration, with 2D first and
    // rectangle last.
    return valueType >= ESPVT_SAMPLER2D && valueType <= ESPVT_SAMPLERRECT;
}

} // namespace

// Needs both stages. With linkNow unset the program is only created and its stages attached,
// leaving the link to compileAndLink. A failed link deletes the program, while the hash, computed
// beforehand, stays available.
CGLSLShader::CGLSLShader(u16 id, const char* name, const boost::intrusive_ptr<CGLSLShaderCode>& vertex,
                         const boost::intrusive_ptr<CGLSLShaderCode>& fragment, IVideoDriver* driver, bool linkNow)
    : IShader(id, name, driver), m_vertex(vertex), m_fragment(fragment), m_program(0), m_size(0), m_hash(0),
      m_hashOutOfDate(true), m_attributeBlock(0), m_parameterBlock(0) {
    QUARN_ASSERT(vertex && fragment);
    createProgram();
    detail::gl().glAttachShader(m_program, m_vertex->getShaderObject());
    detail::gl().glAttachShader(m_program, m_fragment->getShaderObject());
    updateHash();
    if (linkNow && !linkProgram())
        deleteProgram();
}

// An empty shell without stages or program, which deserializeAttributes can fill.
CGLSLShader::CGLSLShader(IVideoDriver* driver)
    : IShader(0, "", driver), m_program(0), m_size(0), m_hash(0), m_hashOutOfDate(true), m_attributeBlock(0),
      m_parameterBlock(0) {}

CGLSLShader::~CGLSLShader() {
    deleteProgram();
    deleteInfo();
    m_fragment.reset();
    m_vertex.reset();
}

void CGLSLShader::deleteProgram() {
    // Resetting the name makes a second call do nothing, as when the destructor runs after
    // releaseDriverSpecificResources.
    if (m_program) {
        detail::gl().glDeleteProgram(m_program);
        m_program = 0;
    }
}

bool CGLSLShader::createProgram() {
    m_program = detail::gl().glCreateProgram();
    return true;
}

bool CGLSLShader::linkProgram() {
    const char* name = getName().c_str();
    detail::gl().glLinkProgram(m_program);
    GLint status = 0;
    detail::gl().glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    GLint logLength = 0;
    detail::gl().glGetProgramiv(m_program, GL_INFO_LOG_LENGTH, &logLength);
    // The log length counts the terminating zero, so a length of 1 is an empty log and no warning.
    if (!status || logLength > 1) {
        core::SScopedProcessArray<char> log(logLength > 0 ? logLength : 1);
        // The text stays empty if OpenGL reports no log or the buffer could not be had, so the
        // message is printed either way.
        const char* text = "";
        if (log.get() && logLength > 0) {
            log[0] = 0;
            detail::gl().glGetProgramInfoLog(m_program, logLength, 0, log.get());
            text = log.get();
        }
        if (!status) {
            os::Printer::logf(ELL_ERROR, "%s : GLSL shader program failed to link\n%s", name, text);
            setValid(false);
            return false;
        }
        os::Printer::logf(ELL_WARNING, "%s : GLSL shader program has warnings\n%s", name, text);
    }

    GLint attributeCount = 0;
    GLint uniformCount = 0;
    detail::gl().glGetProgramiv(m_program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    detail::gl().glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &uniformCount);
    // A relink may change the active variables and their locations, so the old tables go before
    // new ones are read; the readers below overwrite the pointers without freeing them.
    deleteInfo();

    GLint attributeLength = 0;
    detail::gl().glGetProgramiv(m_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeLength);
    if (attributeCount > 0 && attributeLength <= 0) {
        os::Printer::log(name, "failed to find attribute information", ELL_ERROR);
        return false;
    }
    GLint uniformLength = 0;
    detail::gl().glGetProgramiv(m_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformLength);
    // A program without uniforms is legitimate (a constant colour): only a
    // missing name length for uniforms that exist is a driver failure.
    if (uniformCount > 0 && uniformLength <= 0) {
        os::Printer::log(name, "failed to find uniform information", ELL_ERROR);
        return false;
    }

    readAttributes(attributeCount, attributeLength);
    readUniforms(uniformCount, uniformLength);
    return true;
}

void CGLSLShader::readAttributes(s32 count, s32 maxLength) {
    if (count <= 0) {
        setVertexAttributes(0, 0);
        return;
    }
    // Sized for the active attributes as a whole, though only recognised ones are stored. With
    // four active and one unknown name, three entries are filled without a gap and three are
    // reported.
    m_attributeBlock = new SShaderVertexAttributeDef[count];
    core::SScopedProcessArray<char> name(maxLength + 1);
    u8 used = 0;
    for (s32 i = 0; i < count && name.get(); ++i) {
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        detail::gl().glGetActiveAttrib(m_program, i, maxLength + 1, 0, &size, &type, name.get());
        const E_VERTEX_ATTRIBUTE attribute = guessShaderVertexAttribute(name.get());
        // The unsigned cast lets one comparison reject values past the last attribute as well as
        // negative ones.
        if ((u32)attribute >= EVA_COUNT)
            continue;
        SShaderVertexAttributeDef& def = m_attributeBlock[used++];
        def.name = name.get();
        def.attribute = (u16)attribute;
        def.location = (u16)detail::gl().glGetAttribLocation(m_program, name.get());
    }
    setVertexAttributes(m_attributeBlock, used);
}

void CGLSLShader::readUniforms(s32 count, s32 maxLength) {
    if (count <= 0) {
        setParameters(ESS_VERTEX, 0, 0, 0);
        return;
    }
    // Unlike attributes, uniforms with unrecognised names keep an entry, so entry i describes
    // active uniform i until the table is sorted.
    m_parameterBlock = new SShaderParameterDef[count];
    core::SScopedProcessArray<char> name(maxLength + 1);
    for (s32 i = 0; i < count && name.get(); ++i) {
        GLint arraySize = 0;
        GLenum glType = 0;
        name[0] = 0;
        detail::gl().glGetActiveUniform(m_program, i, maxLength + 1, 0, &arraySize, &glType, name.get());
        SShaderParameterDef& def = m_parameterBlock[i];
        def.valueType = valueTypeOf(glType);
        E_SHADER_PARAMETER_TYPE type = guessShaderParameterType(name.get());
        // An unrecognised name is classified by its value type: a 2D sampler becomes a texture
        // parameter and a four-component float vector a constant.
        if ((u32)type == 0xFF)
            type = isSamplerValueType(def.valueType) ? ESPT_TEXTURE : ESPT_CONSTANT;
        def.name = name.get();
        def.type = (u16)type;
        def.subId = guessSubIdFromName(name.get(), type);
        def.arraySize = (u32)arraySize;
        // This is the location OpenGL wants for setting the uniform, which need not equal the loop
        // index. It stays right after sorting because it travels with the entry.
        def.index = (u32)detail::gl().glGetUniformLocation(m_program, name.get());
    }
    const u16 automatic = sortParameters(m_parameterBlock, (u16)count);
    // Registered under the vertex stage alone, because a linked OpenGL program has one set of
    // uniforms for both stages.
    setParameters(ESS_VERTEX, m_parameterBlock, (u16)count, automatic);
}

void CGLSLShader::deleteInfo() {
    // The base class is given empty tables before the arrays are freed, so that it is not left
    // referring to them.
    if (m_attributeBlock || m_parameterBlock) {
        setVertexAttributes(0, 0);
        setParameters(ESS_VERTEX, 0, 0, 0);
    }
    delete[] m_attributeBlock;
    m_attributeBlock = 0;
    delete[] m_parameterBlock;
    m_parameterBlock = 0;
}

bool CGLSLShader::compileAndLink() {
    if (!m_vertex || !m_fragment)
        return false;
    // Compile results are not looked at here: OpenGL fails the link if an attached shader did not
    // compile, so the error shows in linkProgram's result. The stages must already be attached to
    // the program.
    m_vertex->compileShader();
    m_fragment->compileShader();
    return linkProgram();
}

void CGLSLShader::releaseDriverSpecificResources() {
    deleteProgram();
    releaseShaderCode();
}

// Drops only this shader's references. Afterwards compileAndLink returns false, while the cached
// hash and size keep their values.
void CGLSLShader::releaseShaderCode() {
    m_vertex.reset();
    m_fragment.reset();
}

// Feeds the eight bytes, vertex hash first and low byte first, into a base-13 polynomial that
// wraps at 32 bits. The order of the stages matters: hashes 1 and 0 give 13 to the 7th, 62748517,
// while 0 and 1 give 13 cubed, 2197.
u32 CGLSLShader::combineHashes(u32 vertexHash, u32 fragmentHash) {
    u32 h = 0;
    const u32 hashes[2] = {vertexHash, fragmentHash};
    for (u32 stage = 0; stage < 2; ++stage)
        for (u32 byte = 0; byte < 4; ++byte)
            h = h * 13u + ((hashes[stage] >> (8 * byte)) & 0xFFu);
    return h;
}

void CGLSLShader::updateHash() const {
    m_size = 0;
    u32 vertexHash = 0;
    u32 fragmentHash = 0;
    // A missing stage counts as hash 0 and adds no size.
    if (m_vertex) {
        vertexHash = m_vertex->getHashValue();
        m_size += m_vertex->getSize();
    }
    if (m_fragment) {
        fragmentHash = m_fragment->getHashValue();
        m_size += m_fragment->getSize();
    }
    m_hash = combineHashes(vertexHash, fragmentHash);
    m_hashOutOfDate = false;
}

u32 CGLSLShader::getHashValue() const {
    if (m_hashOutOfDate)
        updateHash();
    return m_hash;
}

s32 CGLSLShader::getShaderSize() const {
    if (m_hashOutOfDate)
        updateHash();
    return m_size;
}

void CGLSLShader::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    IShader::serializeAttributes(out, options);
    // The stages are nested as name, then VertexShader or FragmentShader; deserializeAttributes
    // walks the same path, so the two must change together. Each push needs its pop, or whatever
    // is written next lands in the wrong section.
    out->push(getName().c_str());
    if (m_vertex) {
        out->push("VertexShader");
        m_vertex->serializeAttributes(out, options);
        out->pop();
    }
    if (m_fragment) {
        out->push("FragmentShader");
        m_fragment->serializeAttributes(out, options);
        out->pop();
    }
    out->pop();
}

void CGLSLShader::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    IShader::deserializeAttributes(in, options);
    in->push(getName().c_str());
    in->push("VertexShader");
    // An existing stage object is reused, so a program it is already attached to sees the new
    // source at the next compile.
    if (!m_vertex)
        m_vertex = new CGLSLShaderCode(getDriver());
    m_vertex->deserializeAttributes(in, options);
    in->pop();
    in->push("FragmentShader");
    if (!m_fragment)
        m_fragment = new CGLSLShaderCode(getDriver());
    m_fragment->deserializeAttributes(in, options);
    in->pop();
    in->pop();
    // OpenGL allows attaching a shader object before it is compiled; only the link needs the
    // compiled result. A program that exists keeps its attachments and is just linked again.
    if (!m_program) {
        createProgram();
        detail::gl().glAttachShader(m_program, m_vertex->getShaderObject());
        detail::gl().glAttachShader(m_program, m_fragment->getShaderObject());
    }
    compileAndLink();
    // The stages have new content, so the cached values are recomputed at once instead of waiting
    // for the out-of-date flag.
    updateHash();
}

} // namespace video
} // namespace quarn
