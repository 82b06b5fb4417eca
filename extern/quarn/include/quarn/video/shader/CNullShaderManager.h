#pragma once

#include "quarn/video/shader/IShaderManager.h"

namespace quarn {
namespace video {

// The null driver's shaders: asked for by name, made on the first request.
class CNullShaderManager : public IShaderManager {
public:
    // The registered shader of that name, else a new one with the next free
    // id, registered under its name. Never fails.
    boost::intrusive_ptr<IShader> createShader(const char* name);
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
};

} // namespace video
} // namespace quarn
