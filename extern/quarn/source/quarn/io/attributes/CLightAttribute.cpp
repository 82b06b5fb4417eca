#include "CLightAttribute.h"

#include "quarn/video/shader/CLight.h"

namespace quarn {
namespace video {

// The light's reference hooks live here, below the video library that makes
// lights: they only reach the light through IReferenceCounted, whose last
// release runs the light's virtual destructor, so attribute sets hold real
// lights without a link dependency on the library that depends on them.
void intrusive_ptr_add_ref(const CLight* light) { light->grab(); }
void intrusive_ptr_release(const CLight* light) { light->drop(); }

} // namespace video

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
