#include "CLightAttribute.h"

namespace quarn {
namespace io {

CLightAttribute::CLightAttribute(const c8* name, const boost::intrusive_ptr<video::CLight>& value,
                                 IAttributeTextureResolver* resolver, bool isCreated)
    : IAttribute(name, isCreated), m_light(value), m_resolver(resolver) {
    if (m_resolver)
        m_resolver->grab();
}

CLightAttribute::~CLightAttribute() {
    if (m_resolver)
        m_resolver->drop();
}

boost::intrusive_ptr<video::CLight> CLightAttribute::getLight() const { return m_light; }
bool CLightAttribute::getBool() const { return (bool)m_light; }
core::stringc CLightAttribute::getString() const { return m_light ? "light" : ""; }
core::stringw CLightAttribute::getStringW() const { return m_light ? L"light" : L""; }
void CLightAttribute::setLight(const boost::intrusive_ptr<video::CLight>& value) { m_light = value; }

} // namespace io
} // namespace quarn
