#pragma once

// A device that never starts the engine: it only hands out the driver and
// 2D driver a fixture made, which is all a driver asks of its device.
// Header only, like the other support doubles that tests link beside the
// engine.

#include "quarn/core/IDevice.h"

namespace kvtest {

class CBareDevice : public quarn::IDevice {
public:
    CBareDevice() : quarn::IDevice(quarn::SCreationParameters()) {}

    quarn::video::IVideoDriver* getVideoDriver() const override { return driver; }
    quarn::video::C2DDriver* get2DDriver() const override { return drawer; }

    void yield() override {}
    void sleep(quarn::u32, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return false; }
    bool isWindowFocused() const override { return false; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
    void quitGame() override {}
    void createGUIAndScene() override {}

    quarn::video::IVideoDriver* driver = 0;
    quarn::video::C2DDriver* drawer = 0;
};

} // namespace kvtest
