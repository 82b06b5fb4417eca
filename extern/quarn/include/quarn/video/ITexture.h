#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/io/IAttributeObjects.h"
#include "quarn/video/STextureDesc.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

// A texture as parameter blocks see it: a counted object with a name and a
// texture type, which decides the sampler slots it fits (12 + type). The
// texture's data, sampling state and driver side come with the texture
// manager; this base holds what materials read.
//
// The count is 0 after construction: the creator's holder takes the first
// reference.
class ITexture : public IReferenceCounted {
public:
    ITexture(const char* name, const STextureDesc& desc);
    ~ITexture() override;

    const core::stringc& getName() const { return m_name; }
    E_TEXTURE_TYPE getType() const { return m_desc.type; }
    const STextureDesc& getDesc() const { return m_desc; }

private:
    core::stringc m_name;
    STextureDesc m_desc;
};

} // namespace video
} // namespace quarn
