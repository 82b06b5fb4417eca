#pragma once

// Shared by the interface tests: a null driver that records the 2D
// rectangles the painters send, a device that hands out that driver and
// its 2D driver, and font sheets laid out as the fonts expect (frame 0 one
// frame-module per glyph, module 0 the reference glyph).

#include "support/video/SDriverHolder.h"
#include "writers/SpriteSheet.h"

#include "support/CBareDevice.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/ITexture.h"

#include <functional>
#include <string>
#include <vector>

namespace kvinterface {

typedef quarn::core::rect<quarn::s32> TRect;

struct SRectangle {
    TRect destination;
    TRect source;
    quarn::video::SColor color;
    TRect clip;
};

class CRectDriver : public quarn::video::CRecordingDriver {
public:
    explicit CRectDriver(const quarn::video::SDriverCreationParameters& p) : CRecordingDriver(p) {}
    bool draw2DRectangle(const TRect& destination, const TRect& source, const quarn::video::SColor* colors,
                         const TRect* clip) override {
        rectangles.push_back({destination, source, colors[0], clip ? *clip : TRect(-1, -1, -1, -1)});
        return true;
    }
    std::vector<SRectangle> rectangles;
};

typedef kvtest::CBareDevice CTestDevice;

inline quarn::video::SDriverCreationParameters parametersFor(CTestDevice& device, quarn::io::IFileSystem* fs = 0) {
    quarn::video::SDriverCreationParameters p;
    p.device = &device;
    p.fileSystem = fs;
    return p;
}

// A recording driver with its device and 2D driver, for painting tests.
template <class TDriver = CRectDriver>
struct SPaintRig {
    explicit SPaintRig(quarn::io::IFileSystem* fs = 0)
        : driver(parametersFor(device, fs)), drawer(new quarn::video::C2DDriver(driver.get())) {
        device.driver = driver.get();
        device.drawer = drawer;
        driver->setFeature(quarn::video::EVDF_TEXTURE_NSQUARE, true);
    }
    ~SPaintRig() { drawer->drop(); }
    SPaintRig(const SPaintRig&) = delete;
    SPaintRig& operator=(const SPaintRig&) = delete;

    std::vector<quarn::video::ITexture*> none;
    CTestDevice device;
    quarn::video::SDriverHolder<TDriver> driver;
    quarn::video::C2DDriver* drawer;
};

// Glyph g is module g, cut at (g * cell, 0) so that a drawn rectangle's
// source names its glyph; widths from width(g), height 12 (module 0's is
// the line height). Frame-module 0 carries the font's offsets.
inline kvwriters::SSpriteSheet fontSheet(int glyphs, const std::function<int(int)>& width, int cell = 16,
                                         int offsetX0 = 0, int offsetY0 = 0, int height = 12) {
    kvwriters::SSpriteSheet s;
    for (int g = 0; g < glyphs; ++g) {
        s.modules.push_back({0, 0, 0, int16_t(g * cell), 0, int16_t(width(g)), int16_t(height)});
        s.fmodules.push_back({uint16_t(g), 0, int16_t(g == 0 ? offsetX0 : 0), int16_t(g == 0 ? offsetY0 : 0)});
    }
    s.frames = {{uint8_t(glyphs > 255 ? 255 : glyphs), 0, 0}};
    s.imageCount = 1;
    return s;
}

// An open memory read file over bytes (kept by the caller), named name.
inline quarn::io::IReadFile* memoryFile(const std::vector<unsigned char>& bytes, const char* name) {
    return quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), name, false);
}

} // namespace kvinterface
