#include "CTextureAttribute.h"

#include "quarn/core/coreutil.h"
#include "quarn/video/driver/ITexture.h"

namespace quarn {
namespace video {

// The texture's reference hooks live with the texture kind: every program
// that holds a texture links this file, and with it the static installer
// below, so collections there always make real texture attributes.
void intrusive_ptr_add_ref(const ITexture* texture) { texture->grab(); }
void intrusive_ptr_release(const ITexture* texture) { texture->drop(); }

namespace {

io::IAttribute* createTextureAttribute(const c8* name, io::IAttributeTextureResolver* resolver, bool isCreated) {
    return new CTextureAttribute(name, boost::intrusive_ptr<ITexture>(), resolver, isCreated);
}

struct STextureKindInstaller {
    STextureKindInstaller() { io::setAttributeKindFactory(io::EAT_TEXTURE, &createTextureAttribute); }
} textureKindInstaller;

} // namespace

core::stringc toString(const boost::intrusive_ptr<ITexture>& texture, const io::IAttributeTextureResolver* resolver) {
    if (!texture || !resolver)
        return core::stringc();
    core::stringc text = resolver->getRegisteredTextureName(texture.get());
    if (text.empty())
        text = "<null>";
    text += ';';
    text += resolver->getTextureName(texture.get());
    return text;
}

boost::intrusive_ptr<ITexture> fromString(const c8* text, io::IAttributeTextureResolver* resolver) {
    if (!resolver || !text || !*text)
        return boost::intrusive_ptr<ITexture>();
    const core::stringc whole(text);
    const std::size_t split = whole.find(';');
    if (split == core::stringc::npos)
        return resolver->getTexture(whole.c_str(), whole.c_str());
    const core::stringc path = whole.substr(0, split);
    const core::stringc name = whole.substr(split + 1);
    return resolver->getTexture(path.c_str(), name.c_str());
}

CTextureAttribute::CTextureAttribute(const c8* name, const boost::intrusive_ptr<ITexture>& value,
                                     io::IAttributeTextureResolver* resolver, bool isCreated)
    : io::IAttribute(name, isCreated), m_texture(value), m_resolver(resolver) {
    if (m_resolver)
        m_resolver->grab();
}

CTextureAttribute::~CTextureAttribute() {
    if (m_resolver)
        m_resolver->drop();
}

boost::intrusive_ptr<ITexture> CTextureAttribute::getTexture() const { return m_texture; }
bool CTextureAttribute::getBool() const { return (bool)m_texture; }
core::stringc CTextureAttribute::getString() const { return toString(m_texture, m_resolver); }

core::stringw CTextureAttribute::getStringW() const {
    if (!m_texture)
        return core::stringw();
    return core::stringc2stringw(getString());
}

// The holder's assignment takes the new reference before it releases the old
// one, so setting the texture already held is safe.
void CTextureAttribute::setTexture(const boost::intrusive_ptr<ITexture>& value) { m_texture = value; }

void CTextureAttribute::setString(const c8* text) { setTexture(fromString(text, m_resolver)); }

} // namespace video
} // namespace quarn
