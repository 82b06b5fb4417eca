/*
 * Creates null shaders by name, returning the registered one when the name is already known.
 */
#include "quarn/video/shader/CNullShaderManager.h"

#include "quarn/core/Printer.h"
#include "quarn/video/shader/CNullShader.h"

namespace quarn {
namespace video {

boost::intrusive_ptr<IShader> CNullShaderManager::createShader(const char* name) {
    if (!name)
        name = "";
    const u16 existing = getId(name);
    if (existing != InvalidId)
        return get(existing);
    // The id is taken before insertion. If insertion fails, the caller still gets the shader, but
    // a later call with that name creates another.
    boost::intrusive_ptr<IShader> shader(new CNullShader(getNextId(), name, m_driver));
    if (insert(shader->getName().c_str(), shader) == InvalidId)
        os::Printer::log("Shader registry is full; the shader stays unregistered", name, ELL_ERROR);
    return shader;
}

boost::intrusive_ptr<IShader> CNullShaderManager::createEmptyShader(const char*) {
    return boost::intrusive_ptr<IShader>(new CNullShader(m_driver));
}

} // namespace video
} // namespace quarn
