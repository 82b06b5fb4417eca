#pragma once

#include "CRecordingDriver.h"

#include "quarn/core/quarnInit.h"

namespace quarn {
namespace video {

// The engine's global services (interned names above all) for a driver's
// life; a device starts them in the program.
struct SEngineRun {
    SEngineRun() { quarn::init(); }
    ~SEngineRun() { quarn::exit(); }
    SEngineRun(const SEngineRun&) = delete;
    SEngineRun& operator=(const SEngineRun&) = delete;
};

// Owns a driver for a test: drivers start with one reference, the creator's.
template <class TDriver = CRecordingDriver>
class SDriverHolder {
public:
    explicit SDriverHolder(const SDriverCreationParameters& parameters = SDriverCreationParameters())
        : m_driver(new TDriver(parameters)) {}
    // For drivers with constructors of their own.
    explicit SDriverHolder(TDriver* driver) : m_driver(driver) {}
    ~SDriverHolder() { m_driver->drop(); }
    SDriverHolder(const SDriverHolder&) = delete;
    SDriverHolder& operator=(const SDriverHolder&) = delete;

    TDriver* operator->() const { return m_driver; }
    TDriver& operator*() const { return *m_driver; }
    TDriver* get() const { return m_driver; }

private:
    SEngineRun m_engine;
    TDriver* m_driver;
};

} // namespace video
} // namespace quarn
