#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

// One binding of a pass: the shader parameter (its index in its stage's
// table, plus 0x8000 for stage 1) and where its value comes from (a renderer
// parameter id; in the global group, a global parameter id).
struct SShaderParameterBinding {
    u16 slot;
    u16 source;
};

// Marks a bound id as naming a global parameter.
const u16 GlobalParameterBit = 0x8000;

// One pass of a technique: what the driver needs to draw once. The id and
// binding arrays live in the renderer's block and never change; only the
// render state may be replaced.
struct SRenderPass {
    detail::renderpass::SRenderState state;
    boost::intrusive_ptr<IShader> shader;
    // One id per bindable shader parameter, stage 0 first, in the shader's
    // table order; global ids carry GlobalParameterBit. Null without bindings.
    u16* boundIds = 0;
    // The same bindings in three groups: renderer parameters, then renderer
    // textures, lights and texture biases, then globals (bit cleared).
    SShaderParameterBinding* bindings = 0;
    u16 bindingCount = 0;
    u16 directCount = 0;
    u16 indirectCount = 0;
    // Set when the state is built or replaced; the driver clears it when it
    // applies the state.
    u8 renderStateChanged = 1;

    u16 getGlobalCount() const { return (u16)(bindingCount - directCount - indirectCount); }

    // "Render States", preceded by "Shader" when the options ask for it.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    // Reads "Render States" over default values and flags the state changed;
    // without that group the pass is left as it is.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);
};

} // namespace video
} // namespace quarn
