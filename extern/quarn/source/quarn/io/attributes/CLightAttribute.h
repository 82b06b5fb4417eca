#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "light": a counted reference to a light description. It writes "light"
// while it holds one and cannot be made from text.
class CLightAttribute : public IAttribute {
public:
    CLightAttribute(const c8* name, const boost::intrusive_ptr<video::CLight>& value,
                    IAttributeTextureResolver* resolver, bool isCreated);
    ~CLightAttribute() override;

    boost::intrusive_ptr<video::CLight> getLight() const override;
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    void setLight(const boost::intrusive_ptr<video::CLight>& value) override;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_LIGHT; }
    const wchar_t* getTypeString() const override { return L"light"; }

private:
    boost::intrusive_ptr<video::CLight> m_light;
    // Kept for the attribute's life like the texture kind's; never read.
    IAttributeTextureResolver* m_resolver;
};

} // namespace io
} // namespace quarn
