#pragma once

#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace video {

// Sets or clears one driver option for a scope and puts it back as it was.
struct SScopedDriverOption {
    SScopedDriverOption(IVideoDriver* driver, u32 option, bool on)
        : m_driver(driver), m_option(option), m_saved(driver && driver->getOption(option)) {
        if (m_driver && m_saved != on)
            m_driver->setOption(m_option, on);
    }
    ~SScopedDriverOption() {
        if (m_driver && m_driver->getOption(m_option) != m_saved)
            m_driver->setOption(m_option, m_saved);
        m_driver = 0;
    }
    SScopedDriverOption(const SScopedDriverOption&) = delete;
    SScopedDriverOption& operator=(const SScopedDriverOption&) = delete;

private:
    IVideoDriver* m_driver;
    u32 m_option;
    bool m_saved;
};

} // namespace video
} // namespace quarn
