/*
 * Reads the shading language version from the driver's text and decides whether the driver can be
 * used. doVersionCheck tests the OpenGL version first, then lets parseLanguageVersion cut the
 * number out of the text and turn it into an integer, and logs the result with the binary shader
 * formats.
 */
#include "CGLSLShaderHandler.h"

#include "quarn/core/Printer.h"

#include "SGLFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quarn {
namespace video {

u32 CGLSLShaderHandler::parseLanguageVersion(const char* text, char* kept, u32 keptSize) {
    if (!keptSize)
        return 0;
    kept[0] = 0;
    if (!text)
        return 0;
    // Vendors wrap the number in prose ("OpenGL ES GLSL ES 1.00 build 7"):
    // keep from the digit before the first dot to the next space.
    const char* dot = std::strchr(text, '.');
    const char* begin = text;
    const char* end = text + std::strlen(text);
    // Without a dot, or with one as the first character, the whole text is kept; if it then starts
    // with a letter, no digit is read and the result is 0.
    if (dot && dot != text) {
        begin = dot - 1;
        const char* space = std::strchr(dot, ' ');
        if (space)
            end = space;
    }
    u32 length = (u32)(end - begin);
    // An overlong number is cut to leave room for the terminator.
    if (length >= keptSize)
        length = keptSize - 1;
    std::memcpy(kept, begin, length);
    kept[length] = 0;

    const char* p = kept;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    double integer = 0;
    while (*p >= '0' && *p <= '9')
        integer = integer * 10 + (*p++ - '0');
    double fraction = 0;
    if (*p == '.') {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9') {
            fraction += (*p++ - '0') * scale;
            scale *= 0.1;
        }
        // An exponent is looked for only after a dot. "1.5e1" becomes 15, split again into integer
        // 15 and fraction 0, which gives 1500.
        if (*p == 'e') {
            ++p;
            const bool negativeExponent = *p == '-';
            if (negativeExponent)
                ++p;
            int exponent = 0;
            while (*p >= '0' && *p <= '9' && exponent < 100)
                exponent = exponent * 10 + (*p++ - '0');
            const double value = (integer + fraction) * std::pow(10.0, negativeExponent ? -exponent : exponent);
            integer = std::floor(value);
            fraction = value - integer;
        }
    }
    // Tested before the cast to u32, which could not hold a huge value; an infinite integer part
    // from a large exponent ends here too.
    if (negative || integer > 1e6)
        return 0;
    // Round the tenths up, but forgive the float error of "1.00" style texts.
    return (u32)integer * 100u + (u32)std::ceil(fraction * 10.0 - 1e-9);
}

bool CGLSLShaderHandler::doVersionCheck(u32 glVersion) {
    if (glVersion < 200)
        return false;
    const char* text = reinterpret_cast<const char*>(detail::gl().glGetString(GL_SHADING_LANGUAGE_VERSION));
    char kept[64];
    m_version = parseLanguageVersion(text, kept, sizeof(kept));
    // Unreadable texts give 0 and "0.99" gives 10, so this refuses whatever is below 1.00. The
    // number has already been stored in m_version by then, even when the check fails.
    if (m_version <= 99)
        return false;
    os::Printer::log("    GLSL|ES version", kept, ELL_INFORMATION);
    GLint count = 0;
    detail::gl().glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &count);
    char line[32];
    std::snprintf(line, sizeof(line), "%d", count);
    os::Printer::log("    GLSL|ES number of binary shader format supported", line, ELL_INFORMATION);
    // The second call writes count integers, so the vector must hold them all; the upper bound
    // keeps an absurd count from sizing it.
    if (count > 0 && count < 4096) {
        std::vector<GLint> formats((size_t)count);
        detail::gl().glGetIntegerv(GL_SHADER_BINARY_FORMATS, formats.data());
        for (GLint format : formats) {
            std::snprintf(line, sizeof(line), "%d", format);
            os::Printer::log("     - Shader binary format", line, ELL_INFORMATION);
        }
    }
    return true;
}

} // namespace video
} // namespace quarn
