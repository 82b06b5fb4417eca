#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {
class IShaderManager;

// The driver's part that checks and records the shading language version.
class CGLSLShaderHandler {
public:
    bool initShaderHandler(IShaderManager*) { return true; }
    // glVersion is major * 100 + minor. False below GL ES 2.0 (no query made)
    // or below GLSL 1.00; logs the version and binary formats otherwise.
    bool doVersionCheck(u32 glVersion);
    // major * 100 + tenths rounded up; 0 until checked.
    u32 getShaderLanguageVersion() const { return m_version; }

    // The version number of a GL_SHADING_LANGUAGE_VERSION text, as above;
    // kept is the text the number was read from.
    static u32 parseLanguageVersion(const char* text, char* kept, u32 keptSize);

private:
    u32 m_version = 0;
};

} // namespace video
} // namespace quarn
