/*
 * Writes a render pass to attribute groups and reads its render state back; the shader is written
 * but not restored here.
 */
#include "quarn/video/driver/material/SRenderPass.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/video/driver/material/IMaterialParameters.h"

namespace quarn {
namespace video {

void SRenderPass::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (options && options->has(io::SAttributeReadWriteOptions::EF_VALUES_ONLY) && shader) {
        out->push("Shader");
        shader->serializeAttributes(out);
        out->pop();
    }
    out->push("Render States");
    state.serializeAttributes(out);
    out->pop();
}

void SRenderPass::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    if (!detail::parameterblock::enterExistingGroup(in, "Render States"))
        return;
    // Reading into a fresh state means that a refused enum ends up with the default of
    // SRenderState, not with the value this pass held before.
    detail::renderpass::SRenderState read;
    read.deserializeAttributes(in);
    state = read;
    renderStateChanged = 1;
    in->pop();
}

} // namespace video
} // namespace quarn
