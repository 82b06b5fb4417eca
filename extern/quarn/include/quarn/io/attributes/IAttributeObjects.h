#pragma once

// The engine objects that texture and light attributes refer to, the one
// service a texture attribute needs to name a texture and find it again, and
// the hook through which a collection makes the attributes that hold them.
//
// The texture and light kinds live in video, beside ITexture and CLight:
// holding, copying and releasing a counted reference needs the complete
// class, and naming a texture needs the texture manager's resolver, both of
// which sit above io. A collection here only passes those references through
// (by const reference in, by value out of the kind's own getter) and makes
// the kinds through the factory video installs, so io never counts a texture
// or a light itself.

#include "quarn/io/attributes/EAttributes.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

class ITexture;
class CLight;

// Reference hooks of the holders, for code that sees the classes incomplete;
// defined in video with the texture kind (video/driver) and the light kind
// (video/shader), so every program that can hold one also links its kind.
void intrusive_ptr_add_ref(const ITexture* texture);
void intrusive_ptr_release(const ITexture* texture);
void intrusive_ptr_add_ref(const CLight* light);
void intrusive_ptr_release(const CLight* light);

} // namespace video

namespace io {

class IAttribute;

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

// Makes an empty attribute of a kind that video defines (count 1); the resolver
// may be null, and the attribute keeps a reference to it.
typedef IAttribute* (*AttributeKindFactory)(const c8* name, IAttributeTextureResolver* resolver, bool isCreated);

// Installs the factory of EAT_TEXTURE or EAT_LIGHT. Video installs both during
// static initialisation. Until then a collection makes, for that kind, an
// attribute of the kind's type that holds nothing, which is all such an
// attribute can be in a program that holds no textures or lights.
void setAttributeKindFactory(E_ATTRIBUTE_TYPE type, AttributeKindFactory factory);

} // namespace io
} // namespace quarn
