#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace video {

// Text form of a texture: registered name (or "<null>"), ';', own name. Empty
// without a texture or a resolver.
core::stringc toString(const boost::intrusive_ptr<ITexture>& texture, const io::IAttributeTextureResolver* resolver);
// Splits at the first ';' (without one the whole text is path and name) and asks
// the resolver; empty without a resolver or for empty text.
boost::intrusive_ptr<ITexture> fromString(const c8* text, io::IAttributeTextureResolver* resolver);

// Kind "texture": a counted reference to a texture, named and found again as
// text through the collection's resolver (the texture manager). It stands
// here rather than in io because it copies texture references; collections
// make it through the factory this library installs.
class CTextureAttribute : public io::IAttribute {
public:
    CTextureAttribute(const c8* name, const boost::intrusive_ptr<ITexture>& value,
                      io::IAttributeTextureResolver* resolver, bool isCreated);
    ~CTextureAttribute() override;

    boost::intrusive_ptr<ITexture> getTexture() const override;
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;

    void setTexture(const boost::intrusive_ptr<ITexture>& value) override;
    // Empty or null text clears the attribute.
    void setString(const c8* text) override;
    using io::IAttribute::setString;

    io::E_ATTRIBUTE_TYPE getType() const override { return io::EAT_TEXTURE; }
    const wchar_t* getTypeString() const override { return L"texture"; }

private:
    boost::intrusive_ptr<ITexture> m_texture;
    io::IAttributeTextureResolver* m_resolver;
};

} // namespace video
} // namespace quarn
