#pragma once

#include "quarn/core/IDevice.h"
#include "quarn/video/draw2d/C2DDriver.h"

// The device the painters reach their 2D driver through.
class CBenchDevice : public quarn::IDevice {
public:
    quarn::video::IVideoDriver* getVideoDriver() const override { return driver; }
    quarn::video::C2DDriver* get2DDriver() const override { return drawer; }
    quarn::video::IVideoDriver* driver = 0;
    quarn::video::C2DDriver* drawer = 0;
};
