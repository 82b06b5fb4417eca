#include "CTextureAttribute.h"

#include "AttributeText.h"
#include "quarn/video/driver/ITexture.h"

namespace quarn {
namespace video {

// The texture's reference hooks live here, below the video library that makes
// textures: they reach the texture through IReferenceCounted only, whose last
// release runs the texture's virtual destructor, so attribute sets hold real
// textures without a link dependency on the library that depends on them.
void intrusive_ptr_add_ref(const ITexture* texture) { texture->grab(); }
void intrusive_ptr_release(const ITexture* texture) { texture->drop(); }

} // namespace video

namespace io {

core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture, const IAttributeTextureResolver* resolver) {
    if (!texture || !resolver)
        return core::stringc();
    core::stringc text = resolver->getRegisteredTextureName(texture.get());
    if (text.empty())
        text = "<null>";
    text += ';';
    text += resolver->getTextureName(texture.get());
    return text;
}

boost::intrusive_ptr<video::ITexture> fromString(const c8* text, IAttributeTextureResolver* resolver) {
    if (!resolver || !text || !*text)
        return boost::intrusive_ptr<video::ITexture>();
    const core::stringc whole(text);
    const std::size_t split = whole.find(';');
    if (split == core::stringc::npos)
        return resolver->getTexture(whole.c_str(), whole.c_str());
    const core::stringc path = whole.substr(0, split);
    const core::stringc name = whole.substr(split + 1);
    return resolver->getTexture(path.c_str(), name.c_str());
}

CTextureAttribute::CTextureAttribute(const c8* name, const boost::intrusive_ptr<video::ITexture>& value,
                                     IAttributeTextureResolver* resolver, bool isCreated)
    : IAttribute(name, isCreated), m_texture(value), m_resolver(resolver) {
    if (m_resolver)
        m_resolver->grab();
}

CTextureAttribute::~CTextureAttribute() {
    if (m_resolver)
        m_resolver->drop();
}

boost::intrusive_ptr<video::ITexture> CTextureAttribute::getTexture() const { return m_texture; }
bool CTextureAttribute::getBool() const { return (bool)m_texture; }
core::stringc CTextureAttribute::getString() const { return toString(m_texture, m_resolver); }

core::stringw CTextureAttribute::getStringW() const {
    if (!m_texture)
        return core::stringw();
    return attributeText::widen(getString());
}

// The holder's assignment takes the new reference before it releases the old
// one, so setting the texture already held is safe.
void CTextureAttribute::setTexture(const boost::intrusive_ptr<video::ITexture>& value) { m_texture = value; }

void CTextureAttribute::setString(const c8* text) { setTexture(fromString(text, m_resolver)); }

} // namespace io
} // namespace quarn
