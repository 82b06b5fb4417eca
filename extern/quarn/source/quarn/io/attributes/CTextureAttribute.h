#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "texture": a counted reference to a texture, named and found again as
// text through the collection's resolver (the texture manager).
class CTextureAttribute : public IAttribute {
public:
    CTextureAttribute(const c8* name, const boost::intrusive_ptr<video::ITexture>& value,
                      IAttributeTextureResolver* resolver, bool isCreated);
    ~CTextureAttribute() override;

    boost::intrusive_ptr<video::ITexture> getTexture() const override;
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;

    void setTexture(const boost::intrusive_ptr<video::ITexture>& value) override;
    // Empty or null text clears the attribute.
    void setString(const c8* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_TEXTURE; }
    const wchar_t* getTypeString() const override { return L"texture"; }

private:
    boost::intrusive_ptr<video::ITexture> m_texture;
    IAttributeTextureResolver* m_resolver;
};

} // namespace io
} // namespace quarn
