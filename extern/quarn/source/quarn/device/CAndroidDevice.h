#pragma once

#include "quarn/core/IDevice.h"
#include "quarn/core/dimension2d.h"

namespace quarn {

// The device of this platform. It has no window of its own: the window,
// the rendering context and the platform events belong to the application,
// which posts input to the device and runs it once per frame.
class CAndroidDevice : public IDevice {
public:
    // Driver types the engine knows of but this platform cannot provide.
    static const s32 UnavailableDriverType0 = 128;
    static const s32 UnavailableDriverType1 = 256;

    // Starts the engine, makes the services, the cursor control and the
    // video driver and, when the driver exists, the 2D driver and the scene
    // manager. A driver that could not be made is logged and left null.
    explicit CAndroidDevice(const SCreationParameters& parameters);
    ~CAndroidDevice() override;

    void yield() override;
    // Sleeps through interruptions by signals, so that the whole time passes.
    void sleep(u32 timeMs, bool pauseTimer = false) override;
    void setWindowCaption(const wchar_t* /*text*/) override {}
    bool isWindowActive() const override { return m_focused && !m_minimized; }
    bool isWindowFocused() const override { return m_focused; }
    bool isWindowMinimized() const override { return m_minimized; }
    // Marks the device closed; the application ends the program itself.
    void closeDevice() override { m_closed = true; }
    void setResizeAble(bool /*resize*/ = false) override {}
    // Ticks the engine timer: virtual time advances once per frame.
    bool runImpl() override;
    void quitGame() override {}
    // The game's own scene manager is not part of the engine: the device
    // takes the engine factory's plain one.
    void createGUIAndScene() override;

    const core::dimension2d<s32>& getWindowSize() const { return m_windowSize; }
    bool isClosed() const { return m_closed; }

private:
    void createDriver();

    core::dimension2d<s32> m_windowSize;
    bool m_closed;
    bool m_focused;
    bool m_minimized;
};

} // namespace quarn
