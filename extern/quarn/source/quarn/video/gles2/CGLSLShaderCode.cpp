/*
 * Builds one GLSL stage in steps: the constructor completes the prefix, hashes type, prefix and
 * source, then hands both texts to an OpenGL shader object; compileShader is a separate step that
 * may come later. The hash is therefore known before any compile, which lets a caller look for an
 * equal stage first. The compiled flag, hash and size are mutable, so the const methods can update
 * them.
 */
#include "CGLSLShaderCode.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"

#include "SGLFunctions.h"

#include <cstring>

namespace quarn {
namespace video {

const char* const CGLSLShaderCode::DriverDefine = "#define QUARN_OPENGLES_2\n";

namespace {

const char* stageWord(E_SHADER_TYPE type) {
    // The fragment word keeps the log text that tools already grep for.
    return type == EST_VERTEX_SHADER ? "vertex" : "fargment";
}

// The running hash comes in as h, so calls chain: type 4 with prefix "A" (65) gives 4 * 13 + 65 =
// 117, and source "B" (66) then gives 117 * 13 + 66 = 1587. Overflow wraps, as the arithmetic is
// unsigned. No separator is folded in between the texts, so moving a byte from the end of the
// prefix to the start of the source keeps the hash.
u32 foldBytes(u32 h, const char* text) {
    // Read as unsigned, so bytes above 127 hash alike whether or not plain char is signed.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = h * 13u + *p;
    return h;
}

} // namespace

CGLSLShaderCode::CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix,
                                 IVideoDriver* driver, bool compileNow)
    : m_hash(0), m_hashOutOfDate(true), m_size(0), m_driver(driver), m_shader(0), m_compiled(false),
      m_source(source ? source : ""), m_prefix(prefix ? prefix : ""), m_type(type) {
    setReferenceCount(0);
    // Must come before the hash and the source upload, so that both include the define.
    m_prefix += DriverDefine;
    updateHashValue();
    createFromTexts(type == EST_VERTEX_SHADER ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (compileNow)
        compileShader();
}

CGLSLShaderCode::CGLSLShaderCode(IVideoDriver* driver)
    : m_hash(0), m_hashOutOfDate(true), m_size(0), m_driver(driver), m_shader(0), m_compiled(false),
      m_type(EST_EMPTY) {
    setReferenceCount(0);
}

CGLSLShaderCode::~CGLSLShaderCode() {
    // OpenGL ignores the name 0, so a stage that never got an object needs no test. An object
    // still attached to a program is only marked, and goes once it is detached.
    detail::gl().glDeleteShader(m_shader);
}

void CGLSLShaderCode::createFromTexts(u32 glShaderType) {
    const char* texts[2] = {m_prefix.c_str(), m_source.c_str()};
    createShader(glShaderType, texts, 2);
}

void CGLSLShaderCode::createShader(u32 glShaderType, const char* const* texts, s32 count) {
    if (!m_shader)
        m_shader = detail::gl().glCreateShader(glShaderType);
    // With no length array OpenGL reads each text up to its terminator. It copies them during the
    // call, so the pointers need not outlive it.
    detail::gl().glShaderSource(m_shader, count, texts, 0);
}

bool CGLSLShaderCode::compileShader() const {
    // False here does not mean a broken stage; isCompiled tells the two cases apart. The flag is
    // set on success only, so a failed stage can be tried again.
    if (m_compiled)
        return false;
    detail::gl().glCompileShader(m_shader);
    GLint status = 0;
    GLint logLength = 0;
    detail::gl().glGetShaderiv(m_shader, GL_COMPILE_STATUS, &status);
    detail::gl().glGetShaderiv(m_shader, GL_INFO_LOG_LENGTH, &logLength);
    if (status) {
        // The reported length counts the terminator, so 1 means an empty log.
        if (logLength > 1) {
            core::SScopedProcessArray<char> log(logLength);
            if (log.get()) {
                detail::gl().glGetShaderInfoLog(m_shader, logLength, 0, log.get());
                if (std::strstr(log.get(), "WARNING"))
                    os::Printer::logf(ELL_WARNING, "GLSL %s shader program have warnings\n%s", stageWord(m_type),
                                      log.get());
            }
        }
        m_compiled = true;
        return true;
    }
    core::SScopedProcessArray<char> log(logLength > 0 ? logLength : 1);
    const char* text = "";
    if (log.get() && logLength > 0) {
        log[0] = 0;
        detail::gl().glGetShaderInfoLog(m_shader, logLength, 0, log.get());
        text = log.get();
    }
    os::Printer::logf(ELL_ERROR, "GLSL %s shader failed to compile\n%s", stageWord(m_type), text);
    return false;
}

void CGLSLShaderCode::deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) {
    createFromTexts(m_type == EST_FRAGMENT_SHADER ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    updateHash(m_source.c_str(), m_prefix.c_str(), m_type);
}

u32 CGLSLShaderCode::computeHash(const char* source, const char* prefix, u32 type) {
    return foldBytes(foldBytes(type, prefix), source);
}

void CGLSLShaderCode::updateHash(const char* source, const char* prefix, E_SHADER_TYPE type) const {
    // Bytes of both texts without terminators, the driver's define included once it is in the
    // prefix.
    m_size = (s32)(std::strlen(prefix) + std::strlen(source));
    m_hash = computeHash(source, prefix, (u32)type);
    m_hashOutOfDate = false;
}

void CGLSLShaderCode::updateHashValue() const {
    updateHash(m_source.c_str(), m_prefix.c_str(), m_type);
}

u32 CGLSLShaderCode::getHashValue() const {
    if (m_hashOutOfDate)
        updateHashValue();
    return m_hash;
}

} // namespace video
} // namespace quarn
