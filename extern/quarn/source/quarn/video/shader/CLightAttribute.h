#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace video {

// Kind "light": a counted reference to a light description. It writes "light"
// while it holds one and cannot be made from text. It stands here rather than
// in io because it copies light references; collections make it through the
// factory this library installs.
class CLightAttribute : public io::IAttribute {
public:
    CLightAttribute(const c8* name, const boost::intrusive_ptr<CLight>& value,
                    io::IAttributeTextureResolver* resolver, bool isCreated);
    ~CLightAttribute() override;

    boost::intrusive_ptr<CLight> getLight() const override;
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    void setLight(const boost::intrusive_ptr<CLight>& value) override;

    io::E_ATTRIBUTE_TYPE getType() const override { return io::EAT_LIGHT; }
    const wchar_t* getTypeString() const override { return L"light"; }

private:
    boost::intrusive_ptr<CLight> m_light;
    // Kept for the attribute's life like the texture kind's; never read.
    io::IAttributeTextureResolver* m_resolver;
};

} // namespace video
} // namespace quarn
