/*
 * Builds the Android device from loose arguments or from a filled parameter struct; the first form
 * packs its arguments and hands them to the second.
 */
#include "quarn/device/createDevice.h"

#include "CAndroidDevice.h"

#include "quarn/video/driver/EDriverType.h"

namespace quarn {

IDevice* createDevice(s32 driverType, const core::dimension2d<s32>& windowSize, u32 bits, bool fullscreen,
                      bool stencilbuffer, bool vsync, IEventReceiver* receiver, io::IFileSystem* fileSystem) {
    SCreationParameters parameters;
    parameters.DriverType = driverType;
    parameters.WindowSize = windowSize;
    // The cast keeps only the low eight bits: 32 stays 32, but 256 would become 0.
    parameters.Bits = (u8)bits;
    parameters.Fullscreen = fullscreen;
    parameters.Stencilbuffer = stencilbuffer;
    parameters.Vsync = vsync;
    parameters.EventReceiver = receiver;
    parameters.FileSystem = fileSystem;
    return createDeviceEx(parameters);
}

IDevice* createDeviceEx(const SCreationParameters& parameters) {
    CAndroidDevice* device = new CAndroidDevice(parameters);
    // Only the null driver type may stand without a driver.
    if (!device->getVideoDriver() && parameters.DriverType != video::EDT_NULL) {
        // Gives back the reference held from creation, so a failed start returns null.
        device->drop();
        return 0;
    }
    return device;
}

} // namespace quarn
