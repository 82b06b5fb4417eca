/*
 * Creates numbered shaders through a CNullShaderManager and identifies uniforms by parameter type,
 * without reading names or source files from the records. The numbers come from one counter that
 * every call to createShader advances.
 */
#include "quarn/collada/SProfileNullTraits.h"

#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/CNullShaderManager.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/IShader.h"

#include <cstdio>

namespace quarn {
namespace collada {

namespace {

// Counts null-driver passes for the whole run; names keep to six digits.
u32 NullPassCounter = 0;
const u32 NullPassNameLimit = 1000000;

} // namespace

u16 SProfileNullTraits::findUniform(const video::IShader& shader, const db::SBindRecord& bind,
                                    video::E_SHADER_STAGE stage) {
    return shader.getParameterID(static_cast<video::E_SHADER_PARAMETER_TYPE>(bind.uniformType()), stage);
}

const char* SProfileNullTraits::symbolName(const db::SBindRecord& bind) {
    // The type indexes the string table directly, so it is checked against ESPT_COUNT first.
    const u16 type = bind.uniformType();
    return type < video::ESPT_COUNT ? video::getStringsInternal((const video::E_SHADER_PARAMETER_TYPE*)0)[type]
                                    : "unknown";
}

boost::intrusive_ptr<video::IShader> SProfileNullTraits::createShader(video::IVideoDriver* driver, const SRecord&) {
    char name[8];
    // The remainder is at most 999999, six digits plus the terminator, which fits name; a counter
    // of 1000000 gives the name 0 again.
    std::snprintf(name, sizeof(name), "%u", NullPassCounter % NullPassNameLimit);
    ++NullPassCounter;
    // With another kind of manager the cast gives null and the result is empty, though the number
    // is used up.
    video::CNullShaderManager* shaders =
        driver ? dynamic_cast<video::CNullShaderManager*>(driver->getShaderManager()) : 0;
    return shaders ? shaders->createShader(name) : boost::intrusive_ptr<video::IShader>();
}

} // namespace collada
} // namespace quarn
