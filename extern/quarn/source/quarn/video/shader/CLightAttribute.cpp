#include "CLightAttribute.h"

#include "quarn/video/shader/CLight.h"

namespace quarn {
namespace video {

// The light's reference hooks live with the light kind: every program that
// holds a light links this file, and with it the static installer below, so
// collections there always make real light attributes.
void intrusive_ptr_add_ref(const CLight* light) { light->grab(); }
void intrusive_ptr_release(const CLight* light) { light->drop(); }

namespace {

io::IAttribute* createLightAttribute(const c8* name, io::IAttributeTextureResolver* resolver, bool isCreated) {
    return new CLightAttribute(name, boost::intrusive_ptr<CLight>(), resolver, isCreated);
}

struct SLightKindInstaller {
    SLightKindInstaller() { io::setAttributeKindFactory(io::EAT_LIGHT, &createLightAttribute); }
} lightKindInstaller;

} // namespace

CLightAttribute::CLightAttribute(const c8* name, const boost::intrusive_ptr<CLight>& value,
                                 io::IAttributeTextureResolver* resolver, bool isCreated)
    : io::IAttribute(name, isCreated), m_light(value), m_resolver(resolver) {
    if (m_resolver)
        m_resolver->grab();
}

CLightAttribute::~CLightAttribute() {
    if (m_resolver)
        m_resolver->drop();
}

boost::intrusive_ptr<CLight> CLightAttribute::getLight() const { return m_light; }
bool CLightAttribute::getBool() const { return (bool)m_light; }
core::stringc CLightAttribute::getString() const { return m_light ? "light" : ""; }
core::stringw CLightAttribute::getStringW() const { return m_light ? L"light" : L""; }
void CLightAttribute::setLight(const boost::intrusive_ptr<CLight>& value) { m_light = value; }

} // namespace video
} // namespace quarn
