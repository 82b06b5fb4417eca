#pragma once

// What the sprite-sheet and font fuzz targets share: a null driver with a
// device and 2D driver, so that painting runs the real 2D path down to the
// driver, and textures to hand the loaders.

#include "support/CBareDevice.h"

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sheetfuzz {

struct SRig {
    SRig() {
        quarn::video::SDriverCreationParameters p;
        p.device = &device;
        driver = new quarn::video::CNullDriver(p);
        drawer = new quarn::video::C2DDriver(driver);
        device.driver = driver;
        device.drawer = drawer;
        quarn::video::STextureDesc desc;
        desc.width = desc.height = 64;
        for (int i = 0; i < 3; ++i)
            textures.push_back(driver->createTexture(("image" + std::to_string(i)).c_str(), desc));
    }
    ~SRig() {
        textures.clear();
        drawer->drop();
        driver->drop();
    }
    SRig(const SRig&) = delete;
    SRig& operator=(const SRig&) = delete;

    // The first count textures (0 to 3).
    std::vector<boost::intrusive_ptr<quarn::video::ITexture> > first(size_t count) const {
        return std::vector<boost::intrusive_ptr<quarn::video::ITexture> >(
            textures.begin(), textures.begin() + static_cast<std::ptrdiff_t>(count < textures.size() ? count : textures.size()));
    }

    kvtest::CBareDevice device;
    quarn::video::CNullDriver* driver;
    quarn::video::C2DDriver* drawer;
    std::vector<boost::intrusive_ptr<quarn::video::ITexture> > textures;
};

inline quarn::io::IReadFile* memoryFile(const uint8_t* data, size_t size, const char* name) {
    return quarn::io::createMemoryReadFile(data, static_cast<long>(size), name, false);
}

} // namespace sheetfuzz
