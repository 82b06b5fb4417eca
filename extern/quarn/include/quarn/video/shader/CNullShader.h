#pragma once

#include "quarn/video/shader/IShader.h"

namespace quarn {
namespace video {

// The shader of the null driver: a name and an id, no program and no
// definitions, so every parameter lookup answers 0xFFFF and every attribute
// lookup 255. Its hash is its id.
class CNullShader : public IShader {
public:
    // Claims the position attribute only (mask 1).
    CNullShader(u16 id, const char* name, IVideoDriver* driver);
    // An empty shader (id 0, no name) to be filled from a description file.
    explicit CNullShader(IVideoDriver* driver);

    // Reads the description, then takes the id as its hash.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    void releaseDriverSpecificResources() override {}
    u32 getHashValue() const override;
    // Always 0: a null shader has no texts.
    s32 getShaderSize() const override;
    // Making it current draws nothing.
    virtual void bindShader() {}

    void updateHash();

private:
    void refreshHash() const;

    mutable u32 m_hash;
    mutable bool m_hashOutOfDate;
    s32 m_size;
};

} // namespace video
} // namespace quarn
