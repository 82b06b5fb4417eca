#pragma once

// The engine objects that texture and light attributes refer to, and the one
// service a texture attribute needs to name a texture and find it again.
// Attributes only pass counted references to these objects around, so the
// classes themselves stay incomplete here.

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

class ITexture;
class CLight;

// Reference hooks of the holders, defined with the texture and light
// attribute kinds; both reach the object through IReferenceCounted only.
void intrusive_ptr_add_ref(const ITexture* texture);
void intrusive_ptr_release(const ITexture* texture);
void intrusive_ptr_add_ref(const CLight* light);
void intrusive_ptr_release(const CLight* light);

} // namespace video

namespace io {

// How texture attributes name textures and find them again: implemented by the
// texture manager (CTextureManager). A collection made with a resolver hands it to every texture
// and light attribute it creates, each of which keeps a reference.
class IAttributeTextureResolver : public virtual IReferenceCounted {
public:
    // The name under which the manager registered the texture (looked up by the
    // texture's identifier); empty when the identifier is unknown or unnamed.
    virtual core::stringc getRegisteredTextureName(const video::ITexture* texture) const = 0;
    // The texture's own name.
    virtual core::stringc getTextureName(const video::ITexture* texture) const = 0;
    // The texture registered under name, else the one loaded from the file at
    // path and registered under name; empty (and logged) when the file is missing.
    virtual boost::intrusive_ptr<video::ITexture> getTexture(const c8* path, const c8* name) = 0;
};

// Text form of a texture: registered name (or "<null>"), ';', own name. Empty
// without a texture or a resolver.
core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture, const IAttributeTextureResolver* resolver);
// Splits at the first ';' (without one the whole text is path and name) and asks
// the resolver; empty without a resolver or for empty text.
boost::intrusive_ptr<video::ITexture> fromString(const c8* text, IAttributeTextureResolver* resolver);

} // namespace io
} // namespace quarn
