/*
 * Implements a driver without a device: buffers and textures live in client memory, and binding
 * them uploads nothing. Each constructor gives the base class a fresh CNullShaderManager and runs
 * initDriver, which pushes a framebuffer of the window size, so a render target is there for calls
 * such as getScissor. A driver built from another one takes over that driver's remaining managers
 * and default light, while one built from parameters sets itself up through init.
 */
#include "quarn/video/driver/CNullDriver.h"

#include "quarn/core/Printer.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/shader/CNullShaderManager.h"

namespace quarn {
namespace video {

CNullDriver::CBuffer::CBuffer(E_BUFFER_TYPE type, u32 size, void* data, bool takeOwnership)
    : IBuffer(type, USAGE_CLIENT_MEMORY, size, data, takeOwnership ? EF_OWNS_DATA : 0) {}

void CNullDriver::CBuffer::bindImpl(bool) {}

void CNullDriver::CBuffer::unbindImpl() {}

// Fails without client data and then leaves the map state alone. Otherwise the state is the access
// times 32 plus one, so access 2 gives 65.
void* CNullDriver::CBuffer::mapImpl(u32 access) const {
    // There is no driver copy: every mapping is one of the client copy.
    if (!getData())
        return 0;
    setMapState(static_cast<u8>(access * 32 + 1));
    return getData();
}

void CNullDriver::CBuffer::unmapImpl() const {}

void* CNullDriver::CBuffer::getMappedPtr() const { return 0; }

boost::intrusive_ptr<IBuffer> CNullDriver::CBuffer::cloneImpl() const {
    // Shares the data without owning it; IBuffer::clone copies owned data.
    return boost::intrusive_ptr<IBuffer>(new CBuffer(getType(), getSize(), getData(), false));
}

CNullDriver::CTexture::CTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : ITexture(name, desc), m_driver(driver) {}

// Nothing is uploaded, so the pending marks are simply cleared. Returning false makes
// ITexture::bind stop before it would force a commit.
bool CNullDriver::CTexture::bindImpl(bool) {
    clearChangedBits(ECB_DATA | ECB_MIPMAPS_GENERATED);
    return false;
}

CNullDriver::CNullDriver(const SDriverCreationParameters& parameters) : CNullDriver(parameters, 1) {}

CNullDriver::CNullDriver(const SDriverCreationParameters& parameters, u16 dynamicLightCount)
    : IVideoDriver(parameters, new CNullShaderManager(), 0, 0, 0, boost::intrusive_ptr<CLight>()) {
    m_name = "NullDriver";
    m_vendor = "Not available on this driver.";
    initDriver();
    init(dynamicLightCount, dynamicLightCount, 0);
    initImplementationDependentData();
}

// Only the shader manager is new here; init is not called, as the other managers and the light
// come from the given driver.
CNullDriver::CNullDriver(IVideoDriver* other)
    : IVideoDriver(other->getCreationParameters(), new CNullShaderManager(), other->getMaterialRendererManager(),
                   other->getTextureManager(), other->getGlobalMaterialParameterManager(), other->getDefaultLight()) {
    initDriver();
    initImplementationDependentData();
}

CNullDriver::~CNullDriver() {
    destroyOwnedManagers();
    clearImplementationDependentData();
}

bool CNullDriver::initDriver() {
    os::Printer::log("44444444 device = NULL", ELL_DEBUG);
    pushRenderTarget(boost::intrusive_ptr<IRenderTarget>(new CFramebuffer(this, m_parameters.windowSize)));
    return true;
}

bool CNullDriver::beginScene() { return true; }

bool CNullDriver::endScene() { return IVideoDriver::endScene(); }

// The unsigned cast turns negative states into large numbers, so one comparison rejects both ends
// of the range.
void CNullDriver::setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) {
    if ((u32)state < ETS_COUNT)
        m_transforms[state] = matrix;
}

// A reference has to refer to some matrix, so an invalid state yields the view matrix.
const core::matrix4& CNullDriver::getTransform(E_TRANSFORMATION_STATE state) const {
    return m_transforms[(u32)state < ETS_COUNT ? state : ETS_VIEW];
}

boost::intrusive_ptr<IBuffer> CNullDriver::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE, u32 size, void* data,
                                                        bool takeOwnership) {
    return boost::intrusive_ptr<IBuffer>(new CBuffer(type, size, data, takeOwnership));
}

boost::intrusive_ptr<CImage> CNullDriver::createScreenShot() { return boost::intrusive_ptr<CImage>(); }

// No scissor is stored; the current target's viewport serves instead, or an empty rectangle
// without a target.
core::rect<s32> CNullDriver::getScissor() const {
    const IRenderTarget* target = getCurrentRenderTarget();
    return target ? target->getViewport() : core::rect<s32>();
}

boost::intrusive_ptr<ITexture> CNullDriver::createTextureImpl(const char* name, const STextureDesc& desc) {
    return boost::intrusive_ptr<ITexture>(new CTexture(name, this, desc));
}

void CNullDriver::printVersion() const {
    os::Printer::logf(ELL_INFORMATION, "Using renderer: %s", m_name.c_str());
}

CNullDriver* createNullDriver(const SDriverCreationParameters& parameters) { return new CNullDriver(parameters); }

} // namespace video
} // namespace quarn
