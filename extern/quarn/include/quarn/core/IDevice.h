#pragma once

namespace quarn {

namespace video {
class C2DDriver;
class IVideoDriver;
} // namespace video

// The engine device as the engine's own services see it: the owner of the
// video driver and of the 2D driver drawn beside it. It stands in core, with
// the classes it names only declared, because the device is built above
// every service that reaches it this way. A driver keeps a plain
// pointer to its device, through which code that holds only the driver
// reaches the 2D driver. Main thread only.
class IDevice {
public:
    virtual ~IDevice() {}

    // Null before the device created its driver, or when it could not.
    virtual video::IVideoDriver* getVideoDriver() const = 0;
    // The device keeps one reference; null until it created the 2D driver.
    virtual video::C2DDriver* get2DDriver() const = 0;
};

} // namespace quarn
