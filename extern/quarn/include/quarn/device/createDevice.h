#pragma once

#include "quarn/core/IDevice.h"

namespace quarn {

// A device with the given settings and the defaults of SCreationParameters
// for the rest (see createDeviceEx). driverType is a video::E_DRIVER_TYPE
// value. fileSystem: the application's, shared with the device; null lets
// the engine factory make one.
IDevice* createDevice(s32 driverType, const core::dimension2d<s32>& windowSize, u32 bits, bool fullscreen,
                      bool stencilbuffer, bool vsync, IEventReceiver* receiver = 0,
                      io::IFileSystem* fileSystem = 0);

// The platform device (count 1, the caller's). Null, with the driver's
// reason logged, when the requested driver could not be created; the null
// driver type never fails.
IDevice* createDeviceEx(const SCreationParameters& parameters);

} // namespace quarn
