/*
 * Provides a shader whose hash is simply its id and whose size stays at the value set on
 * construction, 0. The hash is set again after attributes are read, and the getters refresh it
 * first if it is marked out of date.
 */
#include "quarn/video/shader/CNullShader.h"

namespace quarn {
namespace video {

CNullShader::CNullShader(u16 id, const char* name, IVideoDriver* driver)
    : IShader(id, name, driver), m_hash(id), m_hashOutOfDate(false), m_size(0) {
    // Set directly, without any attribute definition behind it.
    m_vertexAttributeMask = getVertexAttributeBit(EVA_POSITION);
}

CNullShader::CNullShader(IVideoDriver* driver) : IShader(0, "", driver), m_hash(0), m_hashOutOfDate(false), m_size(0) {}

void CNullShader::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    IShader::deserializeAttributes(in, options);
    updateHash();
}

void CNullShader::refreshHash() const {
    if (!m_hashOutOfDate)
        return;
    m_hash = m_id;
    m_hashOutOfDate = false;
}

u32 CNullShader::getHashValue() const {
    refreshHash();
    return m_hash;
}

s32 CNullShader::getShaderSize() const {
    refreshHash();
    return m_size;
}

void CNullShader::updateHash() {
    m_hash = m_id;
    m_hashOutOfDate = false;
}

} // namespace video
} // namespace quarn
